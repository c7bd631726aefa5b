/*
 * Puts a C interface over the C++ file commands, so that a caller needs only pointers, sizes and C
 * strings. Each command function turns its arguments into C++ values with the small helpers, runs
 * one command and has Wrap move the output into a heap object. The caller reads that object
 * through the vrx_result functions and ends it with vrx_result_free. Memory from vrx_file_alloc is
 * a separate matter and goes back through vrx_file_release.
 */
#include "vrx_file.h"

#include <cstdlib>
#include <new>

#include "file_commands.h"

// Opaque to C callers, who see only the pointer. It owns the strings and bytes that the accessors
// point into.
struct VrxFileResult {
  vrx::cli::CommandOutput output;
};

namespace {

std::span<const uint8_t> Bytes(const uint8_t* image, size_t size) {
  // A null image counts as empty whatever size says, so no span is made over a null pointer with a
  // length.
  return image != nullptr ? std::span<const uint8_t>(image, size) : std::span<const uint8_t>();
}

std::string Text(const char* text) { return text != nullptr ? text : ""; }

VrxFileResult* Wrap(vrx::cli::CommandOutput output) {
  // The nothrow form reports a failed allocation as null, which a C caller can test, where an
  // exception could not be handled.
  VrxFileResult* result = new (std::nothrow) VrxFileResult;
  if (result != nullptr) result->output = std::move(output);
  return result;
}

std::vector<std::string> Lines(const char* text) {
  std::vector<std::string> lines;
  std::string line;
  for (const char* c = text != nullptr ? text : ""; *c != '\0'; ++c) {
    if (*c != '\n') {
      line += *c;
      continue;
    }
    // An empty line is kept as an empty word, so a flag can be given an empty value: "--a\n\nb"
    // gives "--a", "" and "b".
    lines.push_back(line);
    line.clear();
  }
  // The last word counts even without its line break, but a text that ends with one adds no empty
  // word.
  if (!line.empty()) lines.push_back(line);
  return lines;
}

std::tm LocalTime(const VrxFileTime* now) {
  std::tm t{};
  if (now == nullptr) return t;
  // std::tm counts years from 1900 and months from 0, so March 2024 becomes 124 and 2. Seconds
  // stay 0, as do all fields when `now` is null.
  t.tm_year = now->year - 1900;
  t.tm_mon = now->month - 1;
  t.tm_mday = now->day;
  t.tm_hour = now->hour;
  t.tm_min = now->minute;
  return t;
}

}  // namespace

extern "C" {

VrxFileResult* vrx_file_size_check(uint64_t size, const char* name) {
  return Wrap(vrx::cli::SizeCheckCommand(size, Text(name)));
}

VrxFileResult* vrx_file_info(const uint8_t* image, size_t size, const char* name) {
  return Wrap(vrx::cli::InfoCommand(Bytes(image, size), Text(name)));
}

VrxFileResult* vrx_file_tables(const uint8_t* image, size_t size, const char* name) {
  return Wrap(vrx::cli::TablesCommand(Bytes(image, size), Text(name)));
}

VrxFileResult* vrx_file_map(const uint8_t* image, size_t size, const char* name) {
  return Wrap(vrx::cli::MapCommand(Bytes(image, size), Text(name)));
}

VrxFileResult* vrx_file_edit(const uint8_t* image, size_t size, const char* name,
                             const char* out_name, const char* flags, const VrxFileTime* now) {
  return Wrap(vrx::cli::EditCommand(Bytes(image, size), Text(name), Text(out_name), Lines(flags),
                                    LocalTime(now)));
}

VrxFileResult* vrx_file_diff(const uint8_t* a, size_t a_size, const char* a_name,
                             const uint8_t* b, size_t b_size, const char* b_name) {
  return Wrap(vrx::cli::DiffCommand(Bytes(a, a_size), Text(a_name), Bytes(b, b_size), Text(b_name)));
}

// The accessors need a non-null result, and the pointers they return belong to it: they are valid
// only until vrx_result_free.
int32_t vrx_result_status(const VrxFileResult* result) { return result->output.status; }
const char* vrx_result_text(const VrxFileResult* result) { return result->output.text.c_str(); }
const char* vrx_result_error(const VrxFileResult* result) { return result->output.error.c_str(); }
const char* vrx_result_json(const VrxFileResult* result) { return result->output.json.c_str(); }
const uint8_t* vrx_result_bytes(const VrxFileResult* result) { return result->output.bytes.data(); }
size_t vrx_result_size(const VrxFileResult* result) { return result->output.bytes.size(); }
void vrx_result_free(VrxFileResult* result) { delete result; }

// malloc(0) may return null, so one byte is asked for instead and null means only that the
// allocation failed.
void* vrx_file_alloc(size_t size) { return std::malloc(size != 0 ? size : 1); }
void vrx_file_release(void* memory) { std::free(memory); }

}  // extern "C"
