// flash FILE: confirmation, a backup of the current ROM, then programming
// with the progress display; a failed flash says how to put the backup back.
#include <cstdio>
#include <cstring>
#include <string>

#include "backup.h"
#include "command.h"
#include "help.h"
#include "os.h"
#include "print.h"
#include "progress.h"

namespace vrx::cli {
namespace {

struct FlashOptions {
  std::string backup;  // empty: the default name
  bool no_backup = false;
  bool yes = false;
};

bool Confirm(const std::string& file) {
  std::fprintf(stderr, "Program %s into the adapter's flash ROM? [y/N] ", file.c_str());
  std::fflush(stderr);
  char answer[64] = {};
  if (std::fgets(answer, sizeof answer, stdin) == nullptr) return false;
  return std::strcmp(answer, "y\n") == 0 || std::strcmp(answer, "Y\n") == 0 ||
         std::strcmp(answer, "yes\n") == 0 || std::strcmp(answer, "YES\n") == 0;
}

int Program(Session& session, DiagRequest& request, const std::string& backup) {
  const VRX_ProgressCallback progress = &ReportProgress;
  std::memcpy(request.progress_callback, &progress, sizeof progress);
  auto reply = NewReply();
  BeginProgress(ChooseProgressStyle(session.options().quiet));
  const int status = session.Call(request, *reply);
  EndProgress();

  std::vector<std::pair<std::string, std::string>> extra;
  if (!backup.empty()) extra.emplace_back("backup_path", backup);
  ShowReply(session, status, *reply,
            [&](std::FILE* out) { PrintImageInfo(out, "ROM image", reply->rom_info); }, extra);
  if (status != 0 && !backup.empty())
    std::fprintf(stderr,
                 "vrxflash: the ROM's previous contents are saved in %s\n"
                 "vrxflash: to restore them, run: %s\n",
                 backup.c_str(), RestoreCommand(session.options(), backup).c_str());
  return status;
}

}  // namespace

int RunFlash(int argc, char** argv) {
  CommandLine line;
  int exit_status = 0;
  std::vector<OptionDef> defs = {{"backup", 0, true}, {"no-backup", 0, false}, {"yes", 'y', false}};
  const auto edit_defs = EditOptionDefs();
  defs.insert(defs.end(), edit_defs.begin(), edit_defs.end());
  if (!ParseCommand(argc, argv, kFlashHelp, defs, 1, line, exit_status)) return exit_status;

  FlashOptions flash{line.args.Value("backup"), line.args.Has("no-backup"), line.args.Has("yes")};
  if (line.args.Has("backup") && flash.no_backup)
    return UsageError("flash", "--backup and --no-backup exclude each other");
  if (line.args.Has("backup") && flash.backup.empty())
    return UsageError("flash", "--backup needs a path");
  if (!flash.yes && !IsTerminal(stdin))
    return UsageError("flash", "the standard input is not a terminal: confirm with --yes");
  EditOptions edits;
  std::string error;
  if (!ReadEditOptions(line.args, edits, error)) return UsageError("flash", error);

  const std::string& file = line.args.operands[0];
  auto request = NewRequest(VRX_OP_FLASH);
  request->source = edits.Any() ? 0 : 1;  // 0: edit the image before programming it
  if (!SetPath(request->image_path, sizeof request->image_path, file))
    return UsageError("flash", "the path is too long: " + file);

  Session session(line.common);
  int status = 0;
  if (edits.Any() && !PrepareEdits(session, file, edits, *request, status)) return status;
  if (!flash.yes && !Confirm(file)) {
    std::fprintf(stderr, "vrxflash: nothing was written\n");
    return 1;
  }
  if (!flash.no_backup) {
    if (flash.backup.empty()) {
      uint16_t device = 0;
      if (!ProbeDevice(session, device, status)) return status;
      flash.backup = DefaultBackupPath(device, LocalTimestamp());
    }
    if (!SaveBackup(session, flash.backup, status)) return status;
  }
  return Program(session, *request, flash.no_backup ? std::string() : flash.backup);
}

}  // namespace vrx::cli
