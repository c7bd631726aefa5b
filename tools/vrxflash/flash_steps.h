// The steps every command that programs the ROM goes through (flash, and
// raw with operation 2): the image is checked first, then the user is
// asked, then the current ROM is backed up, and only then is the part
// programmed, with interrupts held; the outcome decides the advice given.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "command.h"

namespace vrx::cli {

struct GuardOptions {
  std::string backup;  // empty: the default name
  bool no_backup = false;
  bool yes = false;
};

std::vector<OptionDef> GuardOptionDefs();
// False with `exit_status` set on a usage error.
bool ReadGuardOptions(const char* command, const ParsedArgs& args, GuardOptions& guard,
                      int& exit_status);

// Operation 0 on `image` and the device check against the adapter.
enum class Check { kReady, kNothingToDo, kRefused };
Check CheckImage(Session& session, const std::string& image, uint16_t& adapter_device,
                 int& status);

// Asks on the terminal unless --yes was given. False: declined (shown).
bool ConfirmFlash(const GuardOptions& guard, const std::string& file);

// Saves the current ROM to the backup file right before programming and
// names it on stderr. Nothing to do with --no-backup. False with the
// failure shown and `status` set.
bool MakeBackup(Session& session, GuardOptions& guard, uint16_t device, int& status);

// Programs with the progress display, interrupts held.
int ProgramRom(Session& session, DiagRequest& request, DiagReply& reply);

// The exit status of a programming call and the advice that fits it:
// nothing written, written but not protected, or a failure to restore from.
// The reply itself is shown by the caller.
int ReportFlashOutcome(Session& session, int status, const DiagReply& reply,
                       const std::string& image, const GuardOptions& guard);

}  // namespace vrx::cli
