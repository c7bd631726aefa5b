// Where vrxflash's results go. A person reads errors on stderr; with --json
// a script reads exactly one JSON document on stdout for every run, whatever
// the exit status: the command's own, or {"error": ..., "exit": N} when the
// run ended before it had one. Progress and advice always go to stderr.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace vrx::cli {

// Set once, from the whole command line, before any command runs: usage
// errors found while parsing are documents too.
void SetJsonOutput(bool json);
bool JsonOutput();

// "vrxflash: TEXT" on stderr; with --json the text is also kept for the
// error document.
void ReportError(const std::string& text);
// A text of the library's (already worded for the user) on stderr, kept
// the same way.
void ReportLibraryText(std::string_view text);

// The stream for what a person reads on success: stdout, or stderr once the
// standard output carries a file ("-" as an output).
std::FILE* TextStream();
void GiveStdoutToFile();

// Prints the run's one document on stdout (a JSON object).
void PrintDocument(const std::string& json);

// At the end of a run with --json: the error document when the command
// printed none. Then output lost on stdout is said on stderr, and lost on
// stderr said on stdout (text output only), whichever still works. Returns
// `exit_status` unchanged.
int FinishOutput(int exit_status);

// A help or version text: as it is, or with --json as {"help": TEXT}.
int ShowHelp(const char* text);

}  // namespace vrx::cli
