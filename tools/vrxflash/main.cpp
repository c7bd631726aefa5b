// vrxflash: the command-line host. Each subcommand fills a request, calls
// VRX_Diag and shows the reply.
#include <cstdio>
#include <string_view>

#include "command.h"
#include "help.h"

namespace {

struct Command {
  std::string_view name;
  int (*run)(int argc, char** argv);
};

constexpr Command kCommands[] = {
    {"info", &vrx::cli::RunInfo},   {"detect", &vrx::cli::RunDetect},
    {"flash", &vrx::cli::RunFlash}, {"save", &vrx::cli::RunSave},
    {"edit", &vrx::cli::RunEdit},   {"tables", &vrx::cli::RunTables},
    {"raw", &vrx::cli::RunRaw},
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return vrx::cli::UsageError("", "missing command");
  const std::string_view command = argv[1];
  if (command == "--help" || command == "-h" || command == "help") {
    std::fputs(vrx::cli::kMainHelp, stdout);
    return 0;
  }
  if (command == "--version") {
    std::printf("vrxflash %s\n", vrx::cli::kVersion);
    return 0;
  }
  for (const Command& c : kCommands)
    if (c.name == command) return c.run(argc, argv);
  return vrx::cli::UsageError("", "unknown command '" + std::string(command) + "'");
}
