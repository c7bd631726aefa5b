#include "flash_steps.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "backup.h"
#include "config_file.h"
#include "core/text.h"
#include "interrupts.h"
#include "os.h"
#include "pending_file.h"
#include "print.h"
#include "progress.h"

namespace vrx::cli {
namespace {

constexpr std::string_view kRomHolds = "ROM contents same as Image File.";
constexpr std::string_view kAlreadyProgrammed = "Rom already programmed.";

// The library's refusals that come before the part is touched.
constexpr std::string_view kRefusedBeforeWriting[] = {
    "No ASIC entry",
    "File open error.",
    "File read error.",
    "Zero byte read.",
    "Memory allocation error.",
    "ASIC DeviceID does not match",
    "55AA not found",
    "Length in ROM header = 0",
    "Rom file data checksum error.",
    "Flash type unknown.",
    "File too large.",
    "Serial flash not detected.",
    kAlreadyProgrammed,
};

// Lines the library begins once programming has started and something it
// wrote, or kept past the image, did not read back: a write failure, even
// when the image itself reads back whole.
constexpr std::string_view kWriteFailureLines[] = {"Verify Error:", "Error:", "Write Error"};

bool WriteFailed(const DiagReply& reply) {
  std::string_view text = FieldText(reply.message);
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    const std::string_view line = text.substr(0, end);
    for (std::string_view start : kWriteFailureLines)
      if (line.starts_with(start)) return true;
    text.remove_prefix(std::min(end + 1, text.size()));
  }
  return false;
}

bool Mentions(const DiagReply& reply, std::string_view text) {
  return FieldText(reply.message).find(text) != std::string_view::npos;
}

// The fast-write registry failure ends a flash with the setup status both
// before programming and after it: it does not say that nothing was written.
constexpr std::string_view kFastWriteRegistry = "Cannot write to FW registry key";

bool NothingWritten(int status, const DiagReply& reply) {
  if (status == kExitSetup) return !Mentions(reply, kFastWriteRegistry);
  for (std::string_view text : kRefusedBeforeWriting)
    if (Mentions(reply, text)) return true;
  return false;
}

// The ASIC entries of the adapter decide which bits of the device ID count;
// an adapter no entry names is left to the library to refuse.
bool DeviceFits(uint16_t adapter, uint16_t image) {
  std::string error;
  const std::unique_ptr<ConfigTables> config = ReadConfigFile(error);
  if (!config) return true;
  bool named = false;
  for (int k = 0; k < config->asic_count; ++k) {
    const AsicEntry& e = config->asics[k];
    if ((adapter & e.device_mask) != e.device_id) continue;
    named = true;
    if ((image & e.device_mask) == e.device_id) return true;
  }
  return !named;
}

// Operation 0 on `image`: whether the ROM holds it now.
bool RomHolds(Session& session, const std::string& image) {
  auto request = NewRequest(VRX_OP_LOAD_COMPARE);
  auto reply = NewReply();
  if (!SetPath(request->image_path, sizeof request->image_path, image)) return false;
  return session.Call(*request, *reply) == 0 && Mentions(*reply, kRomHolds);
}

}  // namespace

std::vector<OptionDef> GuardOptionDefs() {
  return {{"backup", 0, true}, {"no-backup", 0, false}, {"yes", 'y', false}};
}

bool ReadGuardOptions(const char* command, const ParsedArgs& args, GuardOptions& guard,
                      int& exit_status) {
  guard = {args.Value("backup"), args.Has("no-backup"), args.Has("yes")};
  const char* error = nullptr;
  if (args.Has("backup") && guard.no_backup)
    error = "--backup and --no-backup exclude each other";
  else if (args.Has("backup") && guard.backup.empty())
    error = "--backup needs a path";
  else if (!guard.yes && !IsTerminal(stdin))
    error = "the standard input is not a terminal: confirm with --yes";
  if (error == nullptr) return true;
  exit_status = UsageError(command, error);
  return false;
}

Check CheckImage(Session& session, const std::string& image, uint16_t& adapter_device,
                 int& status) {
  status = kExitFailed;
  if (!Readable(image)) return Check::kRefused;
  auto request = NewRequest(VRX_OP_LOAD_COMPARE);
  auto reply = NewReply();
  SetPath(request->image_path, sizeof request->image_path, image);
  status = session.Call(*request, *reply);
  if (status != 0) {
    session.ShowFailure(status, *reply);
    return Check::kRefused;
  }
  adapter_device = reply->device_id;
  if (!DeviceFits(reply->device_id, reply->file_info.pcir_device_id)) {
    std::fprintf(stderr,
                 "vrxflash: the image is for device 0x%04X, the adapter is 0x%04X; "
                 "nothing was written\n",
                 reply->file_info.pcir_device_id, reply->device_id);
    status = kExitFailed;
    return Check::kRefused;
  }
  if (Mentions(*reply, kRomHolds)) {
    std::fprintf(stderr, "vrxflash: the ROM already holds this image; nothing was written\n");
    status = kExitNothingToDo;
    return Check::kNothingToDo;
  }
  return Check::kReady;
}

bool ConfirmFlash(const GuardOptions& guard, const std::string& file) {
  if (guard.yes) return true;
  std::fprintf(stderr, "Program %s into the adapter's flash ROM? [y/N] ", file.c_str());
  std::fflush(stderr);
  char answer[64] = {};
  const bool yes = std::fgets(answer, sizeof answer, stdin) != nullptr &&
                   (std::strcmp(answer, "y\n") == 0 || std::strcmp(answer, "Y\n") == 0 ||
                    std::strcmp(answer, "yes\n") == 0 || std::strcmp(answer, "YES\n") == 0);
  if (!yes) std::fprintf(stderr, "vrxflash: nothing was written\n");
  return yes;
}

bool MakeBackup(Session& session, GuardOptions& guard, uint16_t device, int& status) {
  if (guard.no_backup) return true;
  if (guard.backup.empty()) guard.backup = DefaultBackupPath(device, LocalTimestamp());
  bool blank = false;
  std::uintmax_t bytes = 0;
  if (!SaveBackup(session, guard.backup, status, blank, bytes)) return false;
  if (blank) {
    std::fprintf(stderr, "vrxflash: the ROM is blank; there is nothing to back up\n");
    guard.backup.clear();
    guard.no_backup = true;
    return true;
  }
  std::fprintf(stderr, "vrxflash: the ROM's current contents are saved in %s (%ju bytes)\n",
               guard.backup.c_str(), bytes);
  return true;
}

int ProgramRom(Session& session, DiagRequest& request, DiagReply& reply) {
  const VRX_ProgressCallback progress = &ReportProgress;
  std::memcpy(request.progress_callback, &progress, sizeof progress);
  BeginProgress(ChooseProgressStyle(session.options().quiet));
  int status = 0;
  {
    ProgrammingInProgress hold;
    status = session.Call(request, reply);
  }
  EndProgress();
  return status;
}

int ReportFlashOutcome(Session& session, int status, const DiagReply& reply,
                       const std::string& image, const GuardOptions& guard) {
  if (status == 0) return kExitSuccess;
  const bool backed_up = !guard.no_backup && !guard.backup.empty();
  const bool write_failed = WriteFailed(reply);
  if (!write_failed && NothingWritten(status, reply)) {
    // The backup was made for this run only; it holds nothing the ROM lacks.
    if (backed_up) std::remove(guard.backup.c_str());
    if (Mentions(reply, kAlreadyProgrammed)) {
      std::fprintf(stderr, "vrxflash: the ROM already holds this image; nothing was written\n");
      return kExitNothingToDo;
    }
    std::fprintf(stderr, "vrxflash: nothing was written\n");
    return status;
  }
  if (!write_failed && RomHolds(session, image)) {
    std::fprintf(stderr,
                 "vrxflash: the new image is written and verified, but the flash part is not "
                 "write-protected\n");
    return kExitUnprotected;
  }
  if (backed_up)
    std::fprintf(stderr,
                 "vrxflash: the ROM's previous contents are saved in %s\n"
                 "vrxflash: to restore them, run: %s\n",
                 guard.backup.c_str(), RestoreCommand(session.options(), guard.backup).c_str());
  else
    std::fprintf(stderr, "vrxflash: the ROM may hold a partly written image\n");
  return status;
}

}  // namespace vrx::cli
