#include "flash/serial_controller.h"
#include "hw/hw_access.h"
#include "platform/platform.h"

namespace vrx {

namespace {
constexpr uint8_t kStBusy = 0x01;
constexpr uint8_t kStWriteEnabled = 0x02;
constexpr uint8_t kGenericBusy = 0x80;
constexpr uint8_t kGenericWriteEnabled = 0x10;
}  // namespace

// Call this before the first WriteOpcode of a routine: afterwards 0x1C4 holds an opcode, and that
// would be saved and later restored as if it were the original value.
SerialCommands StCommands(Context& ctx) {
  return SerialCommands{true, ctx.hw->ReadReg32(kOpcodeRegister), kStBusy, kStWriteEnabled};
}

SerialCommands GenericCommands() { return SerialCommands{false, 0, kGenericBusy, kGenericWriteEnabled}; }

void SettleRead(Context& ctx) { (void)ctx.hw->ReadIo32(kSettleIoRegister); }

void WriteTransferControl(Context& ctx, uint32_t value) {
  ctx.hw->WriteReg32(kTransferControlRegister, value);
  SettleRead(ctx);
}

void WriteOpcode(Context& ctx, const SerialCommands& commands, uint8_t opcode) {
  if (!commands.uses_opcode_register) return;
  // The low 16 bits come from the saved value, and bits 24..31 become 0. A saved 0xAABB1234 with
  // opcode 0x06 gives 0x00061234, so only RestoreOpcodeRegister brings back the upper half.
  uint32_t value = (commands.saved_opcode_register & 0xFFFFu) | static_cast<uint32_t>(opcode) << 16;
  ctx.hw->WriteReg32(kOpcodeRegister, value);
  SettleRead(ctx);
}

void RestoreOpcodeRegister(Context& ctx, const SerialCommands& commands) {
  if (!commands.uses_opcode_register) return;
  ctx.hw->WriteReg32(kOpcodeRegister, commands.saved_opcode_register);
  SettleRead(ctx);
}

void WriteWindowByte(Context& ctx, MemoryWindow& window, uint32_t offset, uint8_t value) {
  window.Write8(offset, value);
  SettleRead(ctx);
}

void WriteWindowBytes(Context& ctx, MemoryWindow& window, uint32_t offset, const uint8_t* bytes,
                      uint32_t length) {
  ctx.hw->StoreSettled(window, offset, bytes, length, kSettleIoRegister);
}

void SelectOpcode(Context& ctx, const SerialCommands& commands, uint32_t control, uint8_t opcode) {
  WriteTransferControl(ctx, control);
  WriteOpcode(ctx, commands, opcode);
}

void StartTransfer(Context& ctx, MemoryWindow& window) { WriteWindowByte(ctx, window, 0, 0); }

void SendOpcode(Context& ctx, MemoryWindow& window, const SerialCommands& commands,
                uint32_t control, uint8_t opcode) {
  SelectOpcode(ctx, commands, control, opcode);
  StartTransfer(ctx, window);
}

Deadline::Deadline(Context& ctx, uint32_t limit_ms)
    : ctx_(ctx), start_(ctx.platform->NowMs()), limit_(limit_ms) {}

// Unsigned subtraction gives the elapsed time even when the clock wraps: start 0xFFFFFFF0 and now
// 0x10 give 0x20, or 32 ms. A wait of exactly the limit has not expired yet.
bool Deadline::Expired() const { return ctx_.platform->NowMs() - start_ > limit_; }

Result WaitControllerIdle(Context& ctx, uint32_t timeout_ms, const char* timeout_text) {
  Deadline deadline(ctx, timeout_ms);
  while (ctx.hw->ReadReg32(kTransferControlRegister) & kControllerBusyBits) {
    if (deadline.Expired()) return Result::Failure(timeout_text);
  }
  return Result::Success();
}

uint8_t ReadStatus(Context& ctx, MemoryWindow& window, const SerialCommands& commands) {
  WriteTransferControl(ctx, kReadStatusCommand);
  WriteOpcode(ctx, commands, kOpReadStatus);
  // With the read-status command in force, window byte 0 yields the part's status instead of ROM
  // data.
  return window.Read8(0);
}

Result WaitRomIdle(Context& ctx, MemoryWindow& window, const SerialCommands& commands,
                   uint32_t timeout_ms, const char* timeout_text, uint8_t* idle_status) {
  Deadline deadline(ctx, timeout_ms);
  uint8_t status;
  while ((status = ReadStatus(ctx, window, commands)) & commands.busy_bit) {
    if (deadline.Expired()) return Result::Failure(timeout_text);
  }
  if (idle_status) *idle_status = status;
  return Result::Success();
}

}  // namespace vrx
