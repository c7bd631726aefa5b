#include "flash/rom_restore.h"

#include "core/changed_ranges.h"
#include "core/result.h"
#include "core/text.h"
#include "flash/parallel_flash.h"
#include "flash/rom_window.h"
#include "flash/serial_controller.h"
#include "flash/serial_flash.h"

namespace vrx {

namespace {

// The longest a page program may take in any serial routine.
constexpr uint32_t kBusyPartLimitMs = 5000;

// Cut at 511 characters: the reply's message adds them after what it says
// already, and a long list of ranges must not push the rest out.
constexpr std::size_t kNotRestoredTextLimit = 511;

Result NotRestored(const std::string& reason) {
  return Result::Failure(("ROM contents not restored: " + reason).substr(0, kNotRestoredTextLimit));
}

// Names the ranges still wrong, then why (the routine's own failure).
Result NotRestoredAt(const ChangedRanges& wrong, const Result& routine) {
  std::string line = "ROM contents not restored at " + wrong.Text();
  if (!routine.ok()) line += ": " + routine.text;
  return Result::Failure(line.substr(0, kNotRestoredTextLimit));
}

// Each routine writes every page it holds even after one fails, and
// returns the first failure's text (without the prefix): the verification
// after it decides what the user is told.
// The restore is not the user's programming run: the host's progress bar
// has already reached its end and must not start over.
class ProgressMuted {
 public:
  explicit ProgressMuted(Context& ctx) : ctx_(ctx), saved_(ctx.progress) { ctx.progress = nullptr; }
  ~ProgressMuted() { ctx_.progress = saved_; }

 private:
  Context& ctx_;
  VRX_ProgressCallback saved_;
};

// A protection test that gave up on a slow page leaves the part busy with
// it. The generic routine does not wait for the part before it asks for
// write enable, which a busy part ignores: it would give up at once.
bool WaitUntilSerialPartIdle(Context& ctx, MemoryWindow& window) {
  const SerialCommands commands = PartCommands(ctx);
  const bool idle = WaitRomIdle(ctx, window, commands, kBusyPartLimitMs, "busy").ok();
  WriteTransferControl(ctx, kEndTransfer);
  RestoreOpcodeRegister(ctx, commands);
  return idle;
}

constexpr const char* kStaysBusy = "the flash part stays busy";

Result RestoreSerial(Context& ctx, MemoryWindow& window, const uint8_t* saved, uint32_t length) {
  SerialRoutines routines = SerialRoutinesFor(ctx.rom_type);
  if (!routines.restore) return Result::Failure(Printf("no routine for ROM type %d", ctx.rom_type));
  SetSerialCommandBit(ctx);
  if (!WaitUntilSerialPartIdle(ctx, window)) {
    ClearSerialCommandBit(ctx);
    return Result::Failure(kStaysBusy);
  }
  Result program = routines.restore(ctx, window, saved, length);
  Result disable = routines.write_disable(ctx, window);
  SerialEndTransfer(ctx);
  ClearSerialCommandBit(ctx);
  return !program.ok() ? program : disable;
}

Result RestoreParallel(Context& ctx, MemoryWindow& window, const uint8_t* saved, uint32_t length) {
  const uint16_t id = ReadParallelRomId(ctx, window);
  if (!FindFlashRom(ctx, id)) return Result::Failure(Printf("flash part %04X unknown", id));
  const ParallelWriteResult result = RestoreParallelFlash(ctx, window, saved, length, id);
  // The restore went on past the failure: the ranges still wrong say
  // where it failed, a count of bytes written would not.
  if (!result.ok()) return Result::Failure(Printf("Write Error %02X.", result.error));
  return Result::Success();
}

}  // namespace

Result RestoreRomContents(Context& ctx, MemoryWindow& window, const uint8_t* saved,
                          uint32_t length) {
  if (window.CountEqual(0, saved, length) == length) return Result::Success();
  ProgressMuted muted(ctx);
  const Result routine = ctx.is_parallel ? RestoreParallel(ctx, window, saved, length)
                                         : RestoreSerial(ctx, window, saved, length);
  // A busy part reads 0xFF instead of its bytes: a comparison would name
  // ranges that tell nothing.
  if (routine.text == kStaysBusy) return NotRestored(routine.text);
  const ChangedRanges wrong = FindChangedRanges(window, saved, length);
  if (!wrong.empty()) return NotRestoredAt(wrong, routine);
  if (!routine.ok()) return NotRestored(routine.text);
  return Result::Success();
}

}  // namespace vrx
