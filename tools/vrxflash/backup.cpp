#include "backup.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "command.h"
#include "command_inputs.h"
#include "core/text.h"
#include "file_api.h"
#include "part_read.h"
#include "path_text.h"
#include "pending_file.h"
#include "print.h"
#include "report.h"
#include "terminal_text.h"

namespace vrx::cli {
namespace {


// Quoted for a POSIX shell when it holds anything but plain characters.
std::string Quoted(const std::string& word) {
  bool plain = !word.empty();
  for (char c : word)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || std::string_view("-_./:=+,@").find(c) !=
                                                            std::string_view::npos))
      plain = false;
  if (plain) return word;
  std::string out = "'";
  for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

constexpr const char* kNotFlashing =
    "not flashing (--backup-image-only then backs up the image alone, as long as its header "
    "says, and what the part holds past it is lost; --no-backup flashes without a backup)";

// The backup file itself could not be written (a full disk, a missing
// folder): another place for it is the way on; flashing without one is the
// risk it is, named last.
constexpr const char* kBackupUnwritable =
    "not flashing: name another --backup path, or free space where the backup goes "
    "(--no-backup flashes without any backup: if that flash fails, what the part holds now is "
    "lost)";

// Why no whole-part backup could be made, from the library's text.
std::string NoWholeBackupText(const std::string& path, std::string_view message) {
  std::string reason = "the current ROM could not be saved to " + path;
  switch (WhyPartUnread(message)) {
    case PartUnread::kRefused:
      reason = "the whole flash part could not be read for the backup: the access driver "
               "refused requests";
      break;
    case PartUnread::kSizeUnknown:
      reason = "the whole flash part could not be read for the backup: the part is not in the "
               "configuration, so its size is not known";
      break;
    case PartUnread::kOther: break;
  }
  return reason;
}

// The library's line for a whole-part read, naming exactly `bytes`.
bool HoldsWholePart(std::string_view message, std::uintmax_t bytes) {
  return message.find(Printf("Whole flash part saved: %ju bytes.", bytes)) != std::string_view::npos;
}

}  // namespace

std::string DefaultBackupPath(uint16_t device_id, const std::string& timestamp) {
  return Printf("vrx-%04x-%s.rom", device_id, timestamp.c_str());
}

namespace {

// One save of the current ROM (`source`) into `path`. On failure the
// library's own text is shown here, and the failure's text is the reason
// the caller ends its error with; `unwritable` when the reason is that the
// file could not be written.
Result SaveInto(Session& session, const std::string& path, int16_t source, bool& blank,
                std::uintmax_t& bytes, bool& unwritable) {
  namespace fs = std::filesystem;
  auto request = NewRequest(VRX_OP_SAVE);
  request->source = source;
  auto reply = NewReply();
  PendingFile file(path);
  const bool whole = source == VRX_SAVE_WHOLE_PART;
  const Result written = WriteThroughLibrary(session, *request, *reply, file);
  if (!file.committed()) {
    // An erased part is what a flash that stopped after its erase leaves:
    // there is nothing to lose, and programming it is how it is repaired.
    if (SaysBlank(FieldText(reply->message))) {
      blank = true;
      return Result::Success();
    }
    if (written.status != 0) session.ShowFailure(written.status, *reply);
    unwritable = !written.text.empty();  // names the file and the system's reason
    return Result::Failure(unwritable ? written.text
                           : whole    ? NoWholeBackupText(path, FieldText(reply->message))
                                      : "the current ROM could not be saved to " + path,
                           written.status != 0 ? written.status : kExitFailed);
  }
  std::error_code ec;
  bytes = FileSize(path, ec);
  if (ec) {
    // How much it holds cannot be told: it is no backup to flash on, and
    // the place it is in is the fault.
    std::remove(path.c_str());
    unwritable = true;
    return Result::Failure("cannot read the backup " + path + ": " + ec.message(), kExitFailed);
  }
  if (whole && !HoldsWholePart(FieldText(reply->message), bytes)) {
    // The window reached only part of the part: that is not a backup of it.
    std::remove(path.c_str());
    return Result::Failure(
        Printf("the backup would hold %ju bytes, not every byte of the flash part", bytes),
        kExitFailed);
  }
  // The caller names the backup and its size in its own line: the library's
  // "saved to" text would announce it a second time.
  return Result::Success();
}

}  // namespace

Result SaveBackup(Session& session, const std::string& path, bool image_only_allowed,
                  bool& image_only, bool& blank, std::uintmax_t& bytes) {
  namespace fs = std::filesystem;
  std::error_code ec;
  blank = false;
  image_only = false;
  bytes = 0;
  if (const std::string same = OutputIsInput(path); !same.empty()) {
    ReportError(same + "; not flashing: name another --backup path");
    return Failed(kExitFailed);
  }
  // A backup never replaces anything, and is never written through a link.
  if (fs::is_regular_file(fs::symlink_status(PathOf(path), ec))) {
    ReportError("the backup file " + path + " already exists; not flashing");
    return Failed(kExitFailed);
  }
  if (const std::string problem = OutputProblem(path, Replace::kNever); !problem.empty()) {
    ReportError(problem + "; not flashing");
    return Failed(kExitFailed);
  }
  bool unwritable = false;
  const Result whole = SaveInto(session, path, VRX_SAVE_WHOLE_PART, blank, bytes, unwritable);
  if (whole.ok()) return whole;
  if (unwritable || !image_only_allowed) {
    ReportError(whole.text + "; " + (unwritable ? kBackupUnwritable : kNotFlashing));
    return Failed(whole.status);
  }
  std::fprintf(stderr, "vrxflash: %s; backing up the image alone, as --backup-image-only "
                       "allows\n", whole.text.c_str());
  image_only = true;
  const Result image = SaveInto(session, path, VRX_SAVE_CURRENT_ROM, blank, bytes, unwritable);
  if (image.ok()) return image;
  ReportError(image.text + "; " +
              (unwritable ? kBackupUnwritable
                          : "not flashing (--no-backup flashes without a backup)"));
  return Failed(image.status);
}

std::string RestoreCommand(const CommonOptions& options, const std::string& backup,
                           bool image_only) {
  std::string command = image_only ? "vrxflash flash --no-backup --yes" : "vrxflash restore --yes";
  if (!options.sim_board.empty()) command += " --sim " + Quoted(options.sim_board);
  return command + " " + Quoted(backup);
}

}  // namespace vrx::cli
