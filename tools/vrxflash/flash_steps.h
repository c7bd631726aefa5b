// The steps every command that programs the ROM goes through (flash, and
// raw with operation 2): the image is checked first, then the user is
// asked, then the current ROM is backed up, and only then is the part
// programmed, with interrupts held; the outcome decides the advice given.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "command.h"
#include "flash_outcome.h"
#include "part_facts.h"

namespace vrx::cli {

struct GuardOptions {
  std::string backup;  // empty: the default name
  bool no_backup = false;
  bool yes = false;
  bool backup_image_only = false;  // the user accepts a backup of the image alone
  bool backup_is_image = false;    // the backup made holds the image alone
};

std::vector<OptionDef> GuardOptionDefs();
// A failure with the usage error's exit status (the error shown).
Result ReadGuardOptions(const char* command, const ParsedArgs& args, GuardOptions& guard);

// What the checks before the question found: the image that is programmed
// and the part it replaces.
struct FlashPlan {
  std::string file;        // the file as the user named it
  uint16_t device = 0;     // the adapter's device ID
  DiagImageInfo image{};   // the file's image
  PartFacts part;
};

// Every check that needs no writing, made before anything is asked or
// saved: operation 0 on `image`, the file's header, checksum, PCI data
// structure and integrity record, the device check against the adapter,
// whether the ROM already holds the image, and a part that is known and
// large enough for the file. `file` is the name the texts give the image.
// Success when the image is to be programmed; else a failure (shown) with
// the exit status: kExitNothingToDo when the ROM already holds the image.
Result CheckImage(Session& session, const std::string& image, const std::string& file,
                  FlashPlan& plan);

// Reads the answer to a [y/N] question from stdin: true for "y" or "yes"
// (in either case); false for anything else or no answer, saying
// "nothing was written".
bool AnsweredYes();

// Names the backup file (the default one unless --backup or --no-backup
// was given), then asks on the terminal unless --yes was given. False:
// declined (shown).
bool ConfirmFlash(GuardOptions& guard, const FlashPlan& plan);

// The question: both images, the part, and the backup that will be written
// or that none will be.
std::string FlashQuestion(const GuardOptions& guard, const FlashPlan& plan);

// Saves the current ROM to the backup file ConfirmFlash named, right before
// programming, and names it on stderr. Nothing to do with --no-backup.
// A failure (shown) with the exit status when no backup was made.
Result MakeBackup(Session& session, GuardOptions& guard);

// What comes before programming, in its order: CheckImage, ConfirmFlash,
// MakeBackup. A failure (shown) with the exit status when the flash is not
// to go on.
Result ReadyToProgram(Session& session, const std::string& image, const std::string& file,
                      GuardOptions& guard);

// Programs with the progress display, interrupts held.
int ProgramRom(Session& session, DiagRequest& request, DiagReply& reply);

// What a programming call did, and the exit status and advice that follow.
struct FlashVerdict {
  FlashOutcome outcome = FlashOutcome::kUnknown;
  int exit_status = 0;
  bool already_held = false;
  bool backed_up = false;  // a backup was made for the run
  bool read_back = false;  // the ROM was read back to know
};

// Reads the library's reply through the flash-outcome table, reading the
// ROM back where the reply leaves the outcome open. A backup made for the
// run is kept whatever the outcome: it was announced, and it is named again
// in the advice.
FlashVerdict DecideFlashOutcome(Session& session, int status, const DiagReply& reply,
                                const std::string& image, const GuardOptions& guard);

// The advice on stderr that fits the outcome: none, not protected, nothing
// written (and where the backup is), or the backup and the command that
// restores it.
void AdviseAfterFlash(const FlashVerdict& verdict, const Session& session,
                      const GuardOptions& guard);

// The flash reply's --json extras: the outcome and the backup's path.
JsonShape FlashJsonShape(const FlashVerdict& verdict, const GuardOptions& guard);

}  // namespace vrx::cli
