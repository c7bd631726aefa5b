/*
 * Routes errors, help and JSON documents to their streams, with the run's state in file-level
 * variables. Reported errors go to stderr at once and also gather in one string, from which
 * FinishOutput builds the closing document if none was printed.
 */
#include "report.h"

#include <cstdio>

#include "interrupts.h"
#include "json.h"
#include "print.h"

namespace vrx::cli {
namespace {

bool json_output = false;
bool document_printed = false;
bool stdout_is_file = false;
std::string errors;  // every error reported in this run, one a line

// Trailing newlines are dropped before joining, so "a\n" and then "b" are kept as "a\nb"; an empty
// text adds nothing.
void Keep(std::string_view text) {
  while (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  if (text.empty()) return;
  if (!errors.empty()) errors += '\n';
  errors += text;
}

}  // namespace

void SetJsonOutput(bool json) {
  json_output = json;
  OweDocumentOnInterrupt(json);
}
bool JsonOutput() { return json_output; }

void ReportError(const std::string& text) {
  std::fprintf(stderr, "vrxflash: %s\n", text.c_str());
  Keep(text);
}

void ReportLibraryText(std::string_view text) {
  PrintText(stderr, text);
  Keep(text);
}

std::FILE* TextStream() { return stdout_is_file ? stderr : stdout; }
void GiveStdoutToFile() { stdout_is_file = true; }

void PrintDocument(const std::string& json) {
  // The debt is cleared before printing, so that an interrupt from here on does not owe a second
  // document.
  OweDocumentOnInterrupt(false);
  std::printf("%s\n", json.c_str());
  std::fflush(stdout);
  document_printed = true;
}

std::string ErrorDocument(const std::string& text, int exit_status) {
  return "{\"error\":" + JsonString(text) + ",\"exit\":" + std::to_string(exit_status) + "}";
}

int ShowHelp(const char* text) {
  if (json_output)
    PrintDocument("{\"help\":" + JsonString(text) + ",\"exit\":0}");
  else
    std::fputs(text, stdout);
  return 0;
}

int FinishOutput(int exit_status) {
  if (json_output && !document_printed) {
    // A zero status with errors reported still yields an error document, carrying "exit":0.
    if (exit_status == 0 && errors.empty())
      PrintDocument("{\"exit\":0}");
    else
      PrintDocument(ErrorDocument(errors.empty() ? "failed" : errors, exit_status));
  }
  return exit_status;
}

}  // namespace vrx::cli
