// The commands that make one call: info, detect, save, tables and raw.
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backup.h"
#include "command.h"
#include "command_inputs.h"
#include "core/text.h"
#include "detect_copy.h"
#include "escape.h"
#include "file_api.h"
#include "file_size.h"
#include "flash_steps.h"
#include "help.h"
#include "image_damage.h"
#include "input_file.h"
#include "json.h"
#include "part_read.h"
#include "core/text.h"
#include "help.h"
#include "offline.h"
#include "numbers.h"
#include "offline.h"
#include "part_read.h"
#include "print.h"
#include "report.h"
#include "terminal_text.h"

namespace vrx::cli {
namespace {

// One call with an image path; a path too long for the request is a usage
// error.
using ReplyBlocks = std::function<void(std::FILE*, const DiagReply&)>;

// The JSON members a command adds from its reply.
using ReplyMembers = std::function<std::string(const Session&, int, const DiagReply&)>;

// `offline` runs the operation on the file alone when no adapter is there.
int CallWithPath(const char* command, const CommandLine& line, int16_t operation,
                 int16_t source, const ReplyBlocks& blocks, Session::FileOperation offline,
                 const ReplyMembers& members = {}) {
  const std::string& path = line.args.operands[0];
  auto request = NewRequest(operation);
  request->source = source;
  if (!SetPath(request->image_path, sizeof request->image_path, path))
    return UsageError(command, "the path is too long: " + path);
  if (!Readable(path, kLargestInspectedFile)) return kExitFailed;
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(path, bytes, kLargestInspectedFile)) return kExitFailed;
  // The library shows a damaged image as it shows a sound one.
  const ImageDamage damage = JudgeImage(bytes.data(), bytes.size());
  Session session(line.common);
  auto reply = NewReply();
  const int status = session.CallOnFile(*request, *reply, offline);
  JsonShape shape;
  if (members) shape.members = members(session, status, *reply) + ",";
  shape.members += DamageJson(damage);
  const int shown =
      ShowReply(session, status, *reply, [&](std::FILE* out) { blocks(out, *reply); }, shape);
  // A file without 55 AA is no image, and the library says so.
  if (damage.signature) WarnOfDamage(damage, EscapedText(path));
  return shown;
}

// The image the ROM starts with, judged after detect: a flash that failed
// or was cut short leaves one that the library shows like any other. A part
// erased throughout (a flash killed after its erase) cannot be read back,
// but the library has called it blank: it holds no image. Empty when the
// part cannot be read.
std::optional<ImageDamage> JudgeRomImage(Session& session, const DiagReply& detect) {
  std::vector<uint8_t> part;
  bool whole = true;
  if (ReadPart(session, part, true, &whole).ok()) return JudgeImage(part.data(), part.size());
  if (!SaysBlank(FieldText(detect.message))) return std::nullopt;
  ImageDamage erased;
  erased.signature = false;
  return erased;
}

// After a failed or interrupted flash: the backup that flash took is what
// puts the part back.
void AdviseRestore(const Session& session) {
  std::fprintf(stderr,
               "vrxflash: the ROM's image is damaged, as a failed or interrupted flash leaves it; "
               "restore the backup taken before the flash with: %s\n",
               RestoreCommand(session.options(), "BACKUP", false).c_str());
}

// Whether info compared the file with the ROM, and what it found. The
// library's text is the same for a ROM that differs and for no ROM at all
// (the file alone, without an adapter); only the first was compared.
std::string RomComparison(const Session& session, int status, const DiagReply& reply) {
  const bool compared = status == 0 && !session.offline();
  return RomComparisonJson(compared, FieldText(reply.message).starts_with(kRomHoldsImage));
}

// raw's reply: the status, the IDs and the message as they are, or the JSON
// document.
int ShowRaw(const Session& session, int status, int exit_status, const DiagReply& reply,
            const JsonShape& shape) {
  // JSON output gets an empty text block, since the document is built from the reply and the shape
  // alone.
  if (JsonOutput()) return ShowReply(session, status, exit_status, reply, {}, shape);
  // The printed status is the operation's own; the returned exit_status may differ from it, as it
  // can after a flash.
  std::printf("status: %d\n", status);
  std::printf("device: 0x%04X vendor: 0x%04X\n", reply.device_id, reply.vendor_id);
  PrintText(stdout, FieldText(reply.message));
  return exit_status;
}

// A 16-bit field of the request (operation, source): false with the reason,
// which tells a number out of range from no number at all.
bool ReadRequestNumber(const char* name, const std::string& text, uint32_t& value,
                       std::string& error) {
  if (ParseNumber(text, 0x7FFF, value)) return true;
  const std::string_view digits = text.starts_with("0x") || text.starts_with("0X")
                                      ? std::string_view(text).substr(2)
                                      : std::string_view(text);
  const char* allowed = digits.size() == text.size() ? "0123456789" : "0123456789abcdefABCDEF";
  const bool number = !digits.empty() && digits.find_first_not_of(allowed) == std::string_view::npos;
  error = number ? std::string(name) + " is out of range: " + text +
                       " is more than 32767 (0x7FFF)"
                 : std::string(name) + " must be a number, not \"" + text + "\"";
  return false;
}

}  // namespace

int RunInfo(int argc, char** argv) {
  CommandLine line;
  int exit_status = 0;
  if (!ParseCommand(argc, argv, kInfoHelp, {}, 1, line, exit_status)) return exit_status;
  return CallWithPath("info", line, VRX_OP_LOAD_COMPARE, 0, [](std::FILE* out, const DiagReply& r) {
    PrintImageInfo(out, "image file", r.file_info);
  }, &OfflineLoadCompare, &RomComparison);
}

int RunDetect(int argc, char** argv) {
  CommandLine line;
  int exit_status = 0;
  if (!ParseCommand(argc, argv, kDetectHelp, {{"backup", 0, true}, {"no-backup", 0, false}}, 0,
                    line, exit_status))
    return exit_status;
  if (line.args.Has("backup") && line.args.Has("no-backup"))
    return UsageError("detect", "--backup and --no-backup exclude each other");
  if (line.args.Has("backup") && line.args.Value("backup").empty())
    return UsageError("detect", "--backup needs a path");
  Session session(line.common);
  // The protection test writes into a part it finds unprotected: a copy of
  // the whole part is what the user has if the part does not take it back.
  DetectCopy copy(line.args.Value("backup"));
  if (!line.args.Has("no-backup") && !copy.Take(session)) return kExitFailed;
  auto request = NewRequest(VRX_OP_DETECT);
  auto reply = NewReply();
  const int status = session.Call(*request, *reply);
  // Operation 1 fills none of the table fields: their zeros are left out.
  JsonShape shape;
  shape.omit_zero_arrays = true;
  // Judged before the reply is shown, so that the JSON document holds it;
  // the warnings follow the reply.
  const std::optional<ImageDamage> damage = JudgeRomImage(session, *reply);
  shape.members = damage ? DamageJson(*damage) : UnjudgedDamageJson();
  const int shown = ShowReply(session, status, *reply, [&](std::FILE* out) {
    PrintAdapter(out, *reply);
    PrintFlashPart(out, *reply);
    PrintImageInfo(out, "ROM image", reply->rom_info);
  }, shape);
  // After the reply: what the user must do is the last thing shown.
  const bool damaged = damage && WarnOfDamage(*damage, "the ROM's image");
  // A copy kept because detect itself changed the part is the one to write
  // back, and Settle names it.
  if (!copy.Settle(session, *reply) && damaged) AdviseRestore(session);
  return shown;
}

int RunSave(int argc, char** argv) {
  CommandLine line;
  int exit_status = 0;
  if (!ParseCommand(argc, argv, kSaveHelp, {{"image", 0, false}, ForceOptionDef()}, 1, line,
                    exit_status))
    return exit_status;
  const std::string& out = line.args.operands[0];
  if (const Result accepted = AcceptOutput("save", out); !accepted.ok()) return accepted.status;
  auto request = NewRequest(VRX_OP_SAVE);
  // The whole part by default: what a backup needs; --image the image alone.
  request->source = line.args.Has("image") ? VRX_SAVE_CURRENT_ROM : VRX_SAVE_WHOLE_PART;
  Session session(line.common);
  auto reply = NewReply();
  PendingFile file(out, ReplaceFor(line.args));
  const Result written = WriteThroughLibrary(session, *request, *reply, file);
  if (!file.committed() && written.status == 0) {
    ReportError(written.text);
    return kExitFailed;
  }
  const int shown = ShowReply(session, written.status, *reply, [&](std::FILE* out) {
    PrintImageInfo(out, "saved image", reply->file_info);
  });
  if (!written.text.empty()) ReportError(written.text);  // the file and the system's reason
  return shown;
}

int RunTables(int argc, char** argv) {
  CommandLine line;
  int exit_status = 0;
  if (!ParseCommand(argc, argv, kTablesHelp, {}, 1, line, exit_status)) return exit_status;
  return CallWithPath("tables", line, VRX_OP_TABLE_INFO, 0,
                      [](std::FILE* out, const DiagReply& r) { PrintTables(out, r); },
                      &OfflineTableInformation);
}

int RunRaw(int argc, char** argv) {
  CommandLine line;
  int exit_status = 0;
  std::vector<OptionDef> extra = {
      {"image", 0, true}, {"source-path", 0, true}, {"source", 0, true}};
  for (const OptionDef& d : GuardOptionDefs()) extra.push_back(d);
  if (!ParseCommand(argc, argv, kRawHelp, extra, 1, line, exit_status)) return exit_status;
  const std::string& op_text = line.args.operands[0];
  uint32_t op = 0;
  std::string error;
  if (!ReadRequestNumber("OP", op_text, op, error)) return UsageError("raw", error);
  uint32_t source = 0;
  if (line.args.Has("source") &&
      !ReadRequestNumber("--source", line.args.Value("source"), source, error))
    return UsageError("raw", error);
  GuardOptions guard;
  if (op == VRX_OP_FLASH) {
    if (const Result read = ReadGuardOptions("raw", line.args, guard); !read.ok())
      return read.status;
  }
  auto request = NewRequest(static_cast<int16_t>(op));
  request->source = static_cast<int16_t>(source);
  if (!SetPath(request->image_path, sizeof request->image_path, line.args.Value("image")) ||
      !SetPath(request->source_path, sizeof request->source_path, line.args.Value("source-path")))
    return UsageError("raw", "a path is too long");
  if (op == VRX_OP_SAVE) {
    // The library writes --image itself: never over the file it edits.
    if (line.args.Has("source-path")) NoteInput(line.args.Value("source-path"));
    if (const std::string same = OutputIsInput(line.args.Value("image")); !same.empty()) {
      ReportError(same);
      return kExitFailed;
    }
  }
  Session session(line.common);
  auto reply = NewReply();
  int status = 0;
  if (op == VRX_OP_FLASH) {
    // Operation 2 writes the ROM: the same checks, question and backup as flash.
    const std::string image = line.args.Value("image");
    if (const Result ready = ReadyToProgram(session, image, image, guard); !ready.ok())
      return ready.status;
    status = ProgramRom(session, *request, *reply);
  } else {
    status = session.Call(*request, *reply);
  }
  if (op != VRX_OP_FLASH) return ShowRaw(session, status, status, *reply, {});
  const FlashVerdict verdict =
      DecideFlashOutcome(session, status, *reply, line.args.Value("image"), guard);
  ShowRaw(session, status, verdict.exit_status, *reply, FlashJsonShape(verdict, guard));
  AdviseAfterFlash(verdict, session, guard);
  return verdict.exit_status;
}

}  // namespace vrx::cli
