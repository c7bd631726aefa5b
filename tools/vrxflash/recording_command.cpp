// recording show: what a recording holds, so that its owner can look before
// attaching it to a report.
#include <cstdio>
#include <string>

#include "command.h"
#include "core/text.h"
#include "help.h"
#include "hw/recording_dump.h"
#include "json.h"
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
  const bool all = line.args.Has("all");
  if (JsonOutput()) {
    std::string lines;
    recording::Dump(parsed, all, [&](const std::string& text) {
      lines += (lines.empty() ? "" : ",") + JsonString(text);
    });
    PrintDocument(Printf("{\"exit\":0,\"version\":%u,\"exchanges\":%llu,\"records\":%llu,"
                         "\"calls\":%u,\"lines\":[",
                         static_cast<unsigned>(recording::kVersion),
                         static_cast<unsigned long long>(parsed.exchange_count),
                         static_cast<unsigned long long>(parsed.size()), parsed.calls) +
                  lines + "]}");
    return kExitSuccess;
  }
  std::printf("%s\n", recording::Summary(parsed).c_str());
  recording::Dump(parsed, all, [](const std::string& text) { std::printf("%s\n", text.c_str()); });
  return kExitSuccess;
}

}  // namespace vrx::cli
