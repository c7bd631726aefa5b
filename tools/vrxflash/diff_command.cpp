// diff A B: how two image files differ, from the file API's comparison that
// the web page shows too. Needs no adapter.
#include <cstdio>
#include <string>
#include <vector>

#include "command.h"
#include "diff_text.h"
#include "file_commands.h"
#include "file_size.h"
#include "help.h"
#include "input_file.h"
#include "print.h"
#include "report.h"

namespace vrx::cli {

int RunDiff(int argc, char** argv) {
  CommandLine line;
  int exit_status = 0;
  if (!ParseCommand(argc, argv, kDiffHelp, {}, 2, line, exit_status)) return exit_status;
  const std::string& a = line.args.operands[0];
  const std::string& b = line.args.operands[1];
  // A file that cannot be read is trouble, as cmp and diff report it: not
  // a difference.
  std::vector<uint8_t> a_bytes, b_bytes;
  if (!ReadWholeFile(a, a_bytes, kLargestInspectedFile) ||
      !ReadWholeFile(b, b_bytes, kLargestInspectedFile))
    return kDiffTrouble;
  const CommandOutput out = DiffCommand(a_bytes, a, b_bytes, b);
  if (out.status == kDiffTrouble) {
    ReportError(out.error.substr(0, out.error.find_last_not_of('\n') + 1));
    return out.status;
  }
  if (JsonOutput()) PrintDocument(out.json);
  else std::fputs(out.text.c_str(), TextStream());
  return out.status;
}

}  // namespace vrx::cli
