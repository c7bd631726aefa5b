#include "backup.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "core/text.h"
#include "command.h"
#include "pending_file.h"
#include "print.h"
#include "report.h"
#include "terminal_text.h"

namespace vrx::cli {
namespace {

constexpr std::string_view kBlankRomText = "The ROM is blank: ";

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

}  // namespace

std::string DefaultBackupPath(uint16_t device_id, const std::string& timestamp) {
  return Printf("vrx-%04x-%s.rom", device_id, timestamp.c_str());
}

bool SaveBackup(Session& session, const std::string& path, int& status, bool& blank,
                std::uintmax_t& bytes) {
  namespace fs = std::filesystem;
  std::error_code ec;
  status = kExitFailed;
  blank = false;
  bytes = 0;
  // A backup never replaces anything, and is never written through a link.
  if (fs::exists(fs::symlink_status(path, ec)) && fs::is_regular_file(fs::symlink_status(path, ec))) {
    ReportError("the backup file " + path + " already exists; not flashing");
    return false;
  }
  if (const std::string problem = OutputProblem(path, Replace::kNever); !problem.empty()) {
    ReportError(problem + "; not flashing");
    return false;
  }
  auto request = NewRequest(VRX_OP_SAVE);
  request->source = VRX_SAVE_WHOLE_PART;
  auto reply = NewReply();
  PendingFile file(path);
  std::string error;
  if (!WriteThroughLibrary(session, *request, *reply, file, status, error)) {
    // An erased part is what a flash that stopped after its erase leaves:
    // there is nothing to lose, and programming it is how it is repaired.
    if (FieldText(reply->message).starts_with(kBlankRomText)) {
      blank = true;
      status = 0;
      return true;
    }
    if (status != 0) session.ShowFailure(status, *reply);
    if (!error.empty()) ReportError(error);
    ReportError("the current ROM could not be saved to " + path +
                "; not flashing (--no-backup flashes without a backup)");
    if (status == 0) status = kExitFailed;
    return false;
  }
  bytes = fs::file_size(path, ec);
  if (!JsonOutput()) PrintText(TextStream(), TerminalText(FieldText(reply->message), true));
  return true;
}

std::string RestoreCommand(const CommonOptions& options, const std::string& backup) {
  std::string command = "vrxflash flash --no-backup --yes";
  if (!options.sim_board.empty()) command += " --sim " + Quoted(options.sim_board);
  return command + " " + Quoted(backup);
}

}  // namespace vrx::cli
