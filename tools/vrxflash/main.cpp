// vrxflash: the command-line host. Each subcommand fills a request, calls
// VRX_Diag and shows the reply.
#include <cctype>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "command.h"
#include "command_line.h"
#include "console_code_page.h"
#include "exit_status.h"
#include "file_api.h"
#include "help.h"
#include "interrupts.h"
#include "report.h"
#include "standard_streams.h"

namespace {

struct Command {
  std::string_view name;
  int (*run)(int argc, char** argv);
};

constexpr Command kCommands[] = {
    {"info", &vrx::cli::RunInfo},     {"detect", &vrx::cli::RunDetect},
    {"flash", &vrx::cli::RunFlash},   {"save", &vrx::cli::RunSave},
    {"edit", &vrx::cli::RunEdit},     {"tables", &vrx::cli::RunTables},
    {"raw", &vrx::cli::RunRaw},       {"verify", &vrx::cli::RunVerify},
    {"list", &vrx::cli::RunList},     {"map", &vrx::cli::RunMap},
    {"restore", &vrx::cli::RunRestore}, {"diff", &vrx::cli::RunDiff},
    {"recording", &vrx::cli::RunRecording},
};

const Command* FindCommand(std::string_view name) {
  for (const Command& c : kCommands)
    if (c.name == name) return &c;
  return nullptr;
}

// Long options in any letter case, as ParseArgs takes them too: --Help.
bool IsHelp(std::string_view arg) { return arg == "-h" || vrx::cli::SameLetters(arg, "--help"); }
bool IsVersion(std::string_view arg) {
  return arg == "-V" || vrx::cli::SameLetters(arg, "--version");
}

// The common options that take a value, so that the word after them is not
// taken for the command.
bool TakesValue(std::string_view arg) { return arg == "--sim" || arg == "--record"; }

// The index of the command word: the first word that is no option and no
// option's value; argc when there is none.
int CommandIndex(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--") return i + 1 < argc ? i + 1 : argc;
    if (arg.empty() || arg[0] != '-' || arg == "-") return i;
    if (TakesValue(arg)) ++i;
  }
  return argc;
}

// --json anywhere among the options, so that even a usage error found
// while parsing is reported as a document.
bool AsksForJson(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--") return false;
    if (vrx::cli::SameLetters(arg, "--json")) return true;
    if (TakesValue(arg)) ++i;
  }
  return false;
}

int Run(int argc, char** argv) {
  const int at = CommandIndex(argc, argv);
  if (at == argc) {
    for (int i = 1; i < argc; ++i) {
      const std::string_view arg = argv[i];
      if (IsHelp(arg)) return vrx::cli::ShowHelp(vrx::cli::kMainHelp);
      if (IsVersion(arg))
        return vrx::cli::ShowHelp(("vrxflash " + std::string(vrx::cli::kVersion) + "\n").c_str());
    }
    return vrx::cli::UsageError("", "missing command");
  }
  const std::string_view command = argv[at];
  // The command first, then every other word in its order: options may come
  // before the command as well as after it.
  std::vector<char*> words = {argv[0], argv[at]};
  for (int i = 1; i < argc; ++i)
    if (i != at) words.push_back(argv[i]);
  words.push_back(nullptr);
  const int count = argc;

  if (command == "help") {
    // The common options may come with it (help --json detect).
    std::vector<char*> names;
    for (int i = 2; i < count; ++i) {
      const std::string_view word = words[i];
      if (TakesValue(word)) ++i;
      else if (word.empty() || word[0] != '-') names.push_back(words[i]);
    }
    // "help help" asks what help does: the overview that lists it.
    if (names.empty() || (names.size() == 1 && std::string_view(names[0]) == "help"))
      return vrx::cli::ShowHelp(vrx::cli::kMainHelp);
    const Command* wanted = FindCommand(names[0]);
    if (wanted == nullptr || names.size() > 1)
      return vrx::cli::UsageError("", "help takes one command name");
    char help_flag[] = "--help";
    char* help_words[] = {argv[0], names[0], help_flag, nullptr};
    return wanted->run(3, help_words);
  }
  if (const Command* c = FindCommand(command)) {
    vrx::cli::InterruptedCommandIs(command);
    return c->run(count, words.data());
  }
  return vrx::cli::UsageError("", "unknown command '" + std::string(command) + "'");
}

}  // namespace

int main(int argc, char** argv) {
  // First of all: nothing may be opened while a standard descriptor is free.
  const bool descriptors_filled = vrx::cli::FillClosedStandardDescriptors();
  vrx::cli::ShowUtf8OnConsole();
  // Each line of the standard output leaves when it ends, as on a terminal:
  // in a pipe or a file, where it would wait for the end of the run, the
  // standard error's lines would come first and read in the wrong order.
  // A JSON document is one piece, written and flushed at the end, where a
  // failed write is seen with its reason.
  const bool json = AsksForJson(argc, argv);
  if (!json) std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
  vrx::cli::InstallInterruptHandlers();
  vrx::cli::SetJsonOutput(json);
  if (!descriptors_filled) {
    vrx::cli::ReportError("a standard input or output is closed and /dev/null cannot be opened "
                          "in its place; nothing was done");
    return vrx::cli::FinishOutput(vrx::cli::kExitSetup);
  }
  return vrx::cli::FinishOutput(Run(argc, argv));
}
