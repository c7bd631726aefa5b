// The ASIC's serial ROM controller, as small named primitives over ctx.hw.
// The programming routines and the lock check are built from these, so that
// every controller write is followed by its settle read and every wait is a
// loop against a deadline on the platform clock with its own timeout text.
#pragma once

#include <cstdint>

#include "core/context.h"
#include "core/result.h"

namespace vrx {

// Controller registers (memory-mapped, 32-bit) and the settle register.
constexpr uint32_t kTransferControlRegister = 0x1C0;
constexpr uint32_t kOpcodeRegister = 0x1C4;
constexpr uint32_t kSettleIoRegister = 0x3C0;

// Values written to the transfer-control register.
constexpr uint32_t kEndTransfer = 0x09000000;
constexpr uint32_t kSendOpcode = 0x09000001;
constexpr uint32_t kSendWriteDisable = 0x09000002;
constexpr uint32_t kReadStatusCommand = 0x09000010;
constexpr uint32_t kWrite256Bytes = 0x09FF0200;
constexpr uint32_t kWrite128Bytes = 0x097F0200;
// The page-write value for a page of `page_size` bytes (128 or 256).
constexpr uint32_t PageWriteCommand(uint32_t page_size) {
  return page_size == 128 ? kWrite128Bytes : kWrite256Bytes;
}
constexpr uint32_t kSendOpcodeFirstAtmel = 0x900C0001;
// Reading the transfer-control register: any of these bits set = busy.
constexpr uint32_t kControllerBusyBits = 0x1100;

// Serial-flash opcodes (bits 16..23 of the opcode register).
constexpr uint8_t kOpWriteEnable = 0x06;
constexpr uint8_t kOpReadStatus = 0x05;
constexpr uint8_t kOpWriteDisable = 0x04;
constexpr uint8_t kOpChipEraseSt = 0xC7;
constexpr uint8_t kOpChipEraseAtmel = 0x62;

// How a family of parts is addressed and what its status bits mean.
struct SerialCommands {
  bool uses_opcode_register;    // ST/ATMEL: opcodes go through 0x1C4
  uint32_t saved_opcode_register;  // value of 0x1C4 when the routine started
  uint8_t busy_bit;
  uint8_t write_enabled_bit;
};

// ST and ATMEL parts: reads and keeps 0x1C4 (restore it before returning).
SerialCommands StCommands(Context& ctx);
// Generic parts: command values alone, busy = bit 7, write enabled = bit 4.
SerialCommands GenericCommands();

// The dummy ReadIo32(0x3C0) that lets the bus settle.
void SettleRead(Context& ctx);
// Controller writes, each followed by a settle read.
void WriteTransferControl(Context& ctx, uint32_t value);
void WriteOpcode(Context& ctx, const SerialCommands& commands, uint8_t opcode);
void RestoreOpcodeRegister(Context& ctx, const SerialCommands& commands);
// One data byte into the ROM window, followed by a settle read.
void WriteWindowByte(Context& ctx, MemoryWindow& window, uint32_t offset, uint8_t value);
// A run of them: `length` bytes from `offset` on, each with its settle read.
void WriteWindowBytes(Context& ctx, MemoryWindow& window, uint32_t offset, const uint8_t* bytes,
                      uint32_t length);

// Sends `control` (with `opcode` in 0x1C4 when the family uses it) and
// starts the transfer by writing 0 to window byte 0.
void SendOpcode(Context& ctx, MemoryWindow& window, const SerialCommands& commands,
                uint32_t control, uint8_t opcode);
// SendOpcode in its two steps, for a caller that must look at what the
// driver did before the transfer starts: the command chosen, then started.
void SelectOpcode(Context& ctx, const SerialCommands& commands, uint32_t control, uint8_t opcode);
void StartTransfer(Context& ctx, MemoryWindow& window);

// Waits until the controller's busy bits clear; fails with `timeout_text`
// after `timeout_ms` of the platform clock.
Result WaitControllerIdle(Context& ctx, uint32_t timeout_ms, const char* timeout_text);

// Issues the read-status command and returns the status byte (window byte 0).
uint8_t ReadStatus(Context& ctx, MemoryWindow& window, const SerialCommands& commands);

// Re-reads the status until its busy bit clears; fails with `timeout_text`
// after `timeout_ms`. `idle_status`, when not null, receives the status byte
// that showed the part idle.
Result WaitRomIdle(Context& ctx, MemoryWindow& window, const SerialCommands& commands,
                   uint32_t timeout_ms, const char* timeout_text, uint8_t* idle_status = nullptr);

// A deadline on the platform clock, safe across the clock's 32-bit wrap.
class Deadline {
 public:
  Deadline(Context& ctx, uint32_t limit_ms);
  bool Expired() const;

 private:
  Context& ctx_;
  uint32_t start_;
  uint32_t limit_;
};

}  // namespace vrx
