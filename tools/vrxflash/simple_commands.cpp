// The commands that make one call: info, detect, save, tables and raw.
#include <cstdio>
#include <cstring>
#include <functional>

#include "command.h"
#include "core/text.h"
#include "help.h"
#include "numbers.h"
#include "print.h"
#include "progress.h"

namespace vrx::cli {
namespace {

// One call with an image path; a path too long for the request is a usage
// error.
using ReplyBlocks = std::function<void(std::FILE*, const DiagReply&)>;

int CallWithPath(const char* command, const CommandLine& line, int16_t operation,
                 int16_t source, const ReplyBlocks& blocks) {
  const std::string& path = line.args.operands[0];
  auto request = NewRequest(operation);
  request->source = source;
  if (!SetPath(request->image_path, sizeof request->image_path, path))
    return UsageError(command, "the path is too long: " + path);
  Session session(line.common);
  auto reply = NewReply();
  const int status = session.Call(*request, *reply);
  return ShowReply(session, status, *reply, [&](std::FILE* out) { blocks(out, *reply); });
}

}  // namespace

int RunInfo(int argc, char** argv) {
  CommandLine line;
  int exit_status = 0;
  if (!ParseCommand(argc, argv, kInfoHelp, {}, 1, line, exit_status)) return exit_status;
  return CallWithPath("info", line, VRX_OP_LOAD_COMPARE, 0, [](std::FILE* out, const DiagReply& r) {
    PrintImageInfo(out, "image file", r.file_info);
  });
}

int RunDetect(int argc, char** argv) {
  CommandLine line;
  int exit_status = 0;
  if (!ParseCommand(argc, argv, kDetectHelp, {}, 0, line, exit_status)) return exit_status;
  Session session(line.common);
  auto request = NewRequest(VRX_OP_DETECT);
  auto reply = NewReply();
  const int status = session.Call(*request, *reply);
  return ShowReply(session, status, *reply, [&](std::FILE* out) {
    PrintAdapter(out, *reply);
    PrintFlashPart(out, *reply);
    PrintImageInfo(out, "ROM image", reply->rom_info);
  });
}

int RunSave(int argc, char** argv) {
  CommandLine line;
  int exit_status = 0;
  if (!ParseCommand(argc, argv, kSaveHelp, {}, 1, line, exit_status)) return exit_status;
  return CallWithPath("save", line, VRX_OP_SAVE, 1, [](std::FILE* out, const DiagReply& r) {
    PrintImageInfo(out, "saved image", r.file_info);
  });
}

int RunTables(int argc, char** argv) {
  CommandLine line;
  int exit_status = 0;
  if (!ParseCommand(argc, argv, kTablesHelp, {}, 1, line, exit_status)) return exit_status;
  return CallWithPath("tables", line, VRX_OP_TABLE_INFO, 0,
                      [](std::FILE* out, const DiagReply& r) { PrintTables(out, r); });
}

int RunRaw(int argc, char** argv) {
  CommandLine line;
  int exit_status = 0;
  const std::vector<OptionDef> extra = {
      {"image", 0, true}, {"source-path", 0, true}, {"source", 0, true}};
  if (!ParseCommand(argc, argv, kRawHelp, extra, 1, line, exit_status)) return exit_status;
  const std::string& op_text = line.args.operands[0];
  uint32_t op = 0;
  if (!ParseNumber(op_text, 0x7FFF, op))
    return UsageError("raw", "OP must be a number, not \"" + op_text + "\"");
  uint32_t source = 0;
  if (line.args.Has("source") && !ParseNumber(line.args.Value("source"), 0x7FFF, source))
    return UsageError("raw", "--source must be a number");
  auto request = NewRequest(static_cast<int16_t>(op));
  request->source = static_cast<int16_t>(source);
  if (!SetPath(request->image_path, sizeof request->image_path, line.args.Value("image")) ||
      !SetPath(request->source_path, sizeof request->source_path, line.args.Value("source-path")))
    return UsageError("raw", "a path is too long");
  const VRX_ProgressCallback progress = &ReportProgress;
  std::memcpy(request->progress_callback, &progress, sizeof progress);
  Session session(line.common);
  auto reply = NewReply();
  BeginProgress(ChooseProgressStyle(line.common.quiet));
  const int status = session.Call(*request, *reply);
  EndProgress();
  if (line.common.json) return ShowReply(session, status, *reply, {});
  std::printf("status: %d\n", status);
  std::printf("device: 0x%04X vendor: 0x%04X\n", reply->device_id, reply->vendor_id);
  PrintText(stdout, FieldText(reply->message));
  return status;
}

}  // namespace vrx::cli
