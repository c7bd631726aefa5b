#include "report.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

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

bool stdout_failed = false;
std::string stdout_failure;  // ": REASON" of the first failed flush, when known

void FlushStdout() {
  errno = 0;
  if (std::fflush(stdout) == 0 || stdout_failed) return;
  stdout_failed = true;
  if (errno != 0) stdout_failure = std::string(": ") + std::strerror(errno);
}

// Output lost on one standard stream (its reader went away, its disk is
// full) is said on the other while that one still takes it; the exit status
// stays the operation's. A file carried on stdout reports its own failure.
void ReportLostOutput() {
  FlushStdout();
  const bool stdout_lost = stdout_failed || std::ferror(stdout) != 0;
  if (stdout_lost && !stdout_is_file)
    std::fprintf(stderr, "vrxflash: cannot write the standard output%s\n",
                 stdout_failure.c_str());
  if (std::ferror(stderr) != 0 && !stdout_lost && !json_output && !stdout_is_file) {
    std::fputs("vrxflash: cannot write the standard error; its messages were lost\n", stdout);
    std::fflush(stdout);
  }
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
  OweDocumentOnInterrupt(false);
  std::printf("%s\n", json.c_str());
  FlushStdout();
  document_printed = true;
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
    if (exit_status == 0 && errors.empty())
      PrintDocument("{\"exit\":0}");
    else
      PrintDocument(ErrorDocument(errors.empty() ? "failed" : errors, exit_status));
  }
  ReportLostOutput();
  return exit_status;
}

}  // namespace vrx::cli
