/*
 * Each function has the text built in full by its reply_text.h counterpart and writes it to the
 * given stream in one call.
 */
#include "print.h"

#include <string>

#include "reply_text.h"

namespace vrx::cli {
namespace {

// Writing by length keeps percent signs and embedded NUL bytes as plain data.
void Put(std::FILE* out, const std::string& text) { std::fwrite(text.data(), 1, text.size(), out); }

}  // namespace

void PrintText(std::FILE* out, std::string_view text) { Put(out, TextLines(text)); }

void PrintImageInfo(std::FILE* out, const char* title, const DiagImageInfo& info) {
  Put(out, ImageInfoText(title, info));
}

void PrintAdapter(std::FILE* out, const DiagReply& reply) { Put(out, AdapterText(reply)); }

void PrintFlashPart(std::FILE* out, const DiagReply& reply) { Put(out, FlashPartText(reply)); }

void PrintTables(std::FILE* out, const DiagReply& reply) { Put(out, TablesText(reply)); }

}  // namespace vrx::cli
