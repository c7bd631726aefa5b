#include "flash/rom_restore.h"

#include "core/text.h"
#include "flash/parallel_flash.h"
#include "flash/rom_window.h"
#include "flash/serial_controller.h"
#include "flash/serial_flash.h"

namespace vrx {

namespace {

// The longest a page program may take in any serial routine.
constexpr uint32_t kBusyPartLimitMs = 5000;

const char* NotRestored(const std::string& reason) {
  static thread_local char text[256];
  SetText(text, "ROM contents not restored: " + reason);
  return text;
}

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
bool WaitUntilSerialPartIdle(Context& ctx, MemoryWindow& window, const SerialRoutines& routines) {
  const SerialCommands commands =
      routines.program == ProgramSerialGeneric ? GenericCommands() : StCommands(ctx);
  const bool idle = WaitRomIdle(ctx, window, commands, kBusyPartLimitMs, "busy") == nullptr;
  WriteTransferControl(ctx, kEndTransfer);
  RestoreOpcodeRegister(ctx, commands);
  return idle;
}

const char* RestoreSerial(Context& ctx, MemoryWindow& window, const uint8_t* saved,
                          uint32_t length) {
  SerialRoutines routines = SerialRoutinesFor(ctx.rom_type);
  if (!routines.program) return NotRestored(Printf("no routine for ROM type %d", ctx.rom_type));
  SetSerialCommandBit(ctx);
  if (!WaitUntilSerialPartIdle(ctx, window, routines)) {
    ClearSerialCommandBit(ctx);
    return NotRestored("the flash part stays busy");
  }
  // The part holds what a test wrote over the user's bytes: they go back
  // even after a refusal, the best the part can be left with.
  const char* program = routines.program(ctx, window, saved, length, EarlierRefusal::kWriteOn);
  const char* disable = routines.write_disable(ctx, window);
  SerialEndTransfer(ctx);
  ClearSerialCommandBit(ctx);
  if (program) return NotRestored(program);
  if (disable) return NotRestored(disable);
  return nullptr;
}

const char* RestoreParallel(Context& ctx, MemoryWindow& window, const uint8_t* saved,
                            uint32_t length) {
  const uint16_t id = ReadParallelRomId(ctx, window);
  if (!FindFlashRom(ctx, id)) return NotRestored(Printf("flash part %04X unknown", id));
  const uint32_t result = ProgramParallelFlash(ctx, window, saved, length, id);
  if (result >> 24)
    return NotRestored(Printf("Write Error %02X: %d of %d bytes written.", result >> 24,
                              static_cast<int>(result & 0xFFFFFF), static_cast<int>(length)));
  return nullptr;
}

}  // namespace

const char* RestoreRomContents(Context& ctx, MemoryWindow& window, const uint8_t* saved,
                               uint32_t length) {
  if (window.CountEqual(0, saved, length) == length) return nullptr;
  ProgressMuted muted(ctx);
  const char* failure = ctx.is_parallel ? RestoreParallel(ctx, window, saved, length)
                                        : RestoreSerial(ctx, window, saved, length);
  if (failure) return failure;
  const uint32_t same = window.CountEqual(0, saved, length);
  if (same != length)
    return NotRestored(Printf("%d of %d bytes verified.", static_cast<int>(same),
                              static_cast<int>(length)));
  return nullptr;
}

}  // namespace vrx
