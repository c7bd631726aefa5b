// recording show: what a recording holds, so that its owner can look before
// attaching it to a report.
#include <cstdio>
#include <string>

#include "command.h"
#include "help.h"
#include "hw/recording_dump.h"
#include "report.h"

namespace vrx::cli {

int RunRecording(int argc, char** argv) {
  CommandLine line;
  int exit_status = 0;
  if (!ParseCommand(argc, argv, kRecordingHelp, {{"all", 0, false}}, 2, line, exit_status))
    return exit_status;
  if (line.args.operands[0] != "show")
    return UsageError("recording", "unknown recording command '" + line.args.operands[0] + "'");
  recording::Parsed parsed;
  std::string error;
  if (!recording::ReadFile(line.args.operands[1], parsed, error)) {
    ReportError(error);
    return kExitFailed;
  }
  recording::Dump(parsed, line.args.Has("all"), stdout);
  return kExitSuccess;
}

}  // namespace vrx::cli
