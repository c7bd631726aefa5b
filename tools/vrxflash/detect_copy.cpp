#include "detect_copy.h"

#include <cstdio>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "backup.h"
#include "command.h"
#include "core/text.h"
#include "file_api.h"
#include "os.h"
#include "part_read.h"
#include "path_text.h"
#include "pending_file.h"
#include "report.h"
#include "terminal_text.h"

namespace vrx::cli {
namespace {

constexpr std::string_view kNotRestored = "ROM contents not restored";
constexpr std::string_view kProbeChanged = "Identifying the flash part changed ";

bool HasLineStarting(std::string_view text, std::string_view start) {
  for (std::size_t at = text.find(start); at != std::string_view::npos;
       at = text.find(start, at + 1))
    if (at == 0 || text[at - 1] == '\n') return true;
  return false;
}

std::string FirstLine(std::string_view text) {
  return std::string(text.substr(0, text.find('\n')));
}

// The reply says the part holds other bytes than before: a restore that
// failed, or identification that changed bytes.
bool ReportsPartChanged(std::string_view message) {
  return HasLineStarting(message, kNotRestored) || HasLineStarting(message, kProbeChanged);
}

// `stem`.rom, or `stem`-2.rom, -3, ... when that name is taken: a detect
// run in the same second as one whose copy was kept still gets a copy.
std::string UnusedName(const std::string& stem) {
  std::error_code ec;
  std::string name = stem + ".rom";
  for (int k = 2; std::filesystem::exists(std::filesystem::symlink_status(PathOf(name), ec)) && k < 1000;
       ++k)
    name = stem + "-" + std::to_string(k) + ".rom";
  return name;
}

}  // namespace

bool DetectCopy::Take(Session& session) {
  timestamp_ = LocalTimestamp();
  // Without --backup the copy is saved under a name of its own and takes
  // the adapter's device ID (which the save reports) only when it is kept.
  const std::string path =
      requested_.empty() ? UnusedName("vrx-detect-" + timestamp_) : requested_;
  auto request = NewRequest(VRX_OP_SAVE);
  request->source = VRX_SAVE_WHOLE_PART;
  auto reply = NewReply();
  PendingFile file(path);
  const Result written = WriteThroughLibrary(session, *request, *reply, file);
  if (file.committed()) {
    saved_ = path;
    device_ = reply->device_id;
    return true;
  }
  const std::string_view message = FieldText(reply->message);
  if (SaysBlank(message)) return true;  // nothing to lose
  // A setup failure stops detect the same way, and detect reports it.
  if (written.status == kExitSetup && requested_.empty()) return true;
  const std::string reason =
      written.text.empty() ? TerminalText(FirstLine(message), false) : written.text;
  if (!requested_.empty()) {
    ReportError("the flash part could not be saved to " + requested_ + " (" + reason +
                "); not detecting");
    return false;
  }
  std::fprintf(stderr, "vrxflash: no copy of the flash part could be made before detect: %s\n",
               reason.c_str());
  return true;
}

bool DetectCopy::Settle(const Session& session, const DiagReply& detect) {
  if (saved_.empty()) return false;
  std::error_code ec;
  if (!ReportsPartChanged(FieldText(detect.message))) {
    std::filesystem::remove(PathOf(saved_), ec);
    return false;
  }
  if (requested_.empty()) {
    const std::string named = DefaultBackupPath(device_, timestamp_);
    if (RenameNew(saved_, named)) saved_ = named;
  }
  std::fprintf(stderr,
               "vrxflash: detect could not put the ROM back as it was; the whole part as it was "
               "before detect is saved in %s\n"
               "vrxflash: to put it back: %s\n",
               saved_.c_str(), RestoreCommand(session.options(), saved_, false).c_str());
  return true;
}

}  // namespace vrx::cli
