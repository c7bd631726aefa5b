// The lock check: with write enable off, a serial part must refuse an
// attempt to overwrite the start of the ROM with the complement of its
// contents.
#include <algorithm>
#include <memory>
#include <new>
#include <string>
#include <utility>

#include "core/rom_image.h"
#include "core/text.h"
#include "flash/rom_window.h"
#include "flash/serial_controller.h"
#include "flash/serial_flash.h"
#include "flash/serial_part_table.h"

namespace vrx {
namespace {

constexpr uint32_t kLockTestLength = kSerialLockTestLength;
constexpr uint32_t kLockWaitMs = 2000;

struct LockTestRun {
  SerialCommands commands;
  uint32_t page;
  uint32_t page_command;
  const char* still_enabled;
  const char* asic_timeout;
  const char* rom_timeout;
};

Result Fail(Context& ctx, const SerialCommands& commands, Result failure) {
  RestoreOpcodeRegister(ctx, commands);
  return failure;
}

Result RunLockTest(Context& ctx, MemoryWindow& window, const uint8_t* saved, uint32_t length,
                   const LockTestRun& kind) {
  const SerialCommands& c = kind.commands;
  if (ReadStatus(ctx, window, c) & c.write_enabled_bit)
    return Fail(ctx, c, Result::Failure(kind.still_enabled));

  for (uint32_t page = 0; page < length; page += kind.page) {
    WriteTransferControl(ctx, kind.page_command);
    uint8_t complement[kMaxSerialPageSize];
    const uint32_t count = std::min(kind.page, length - page);
    for (uint32_t i = 0; i < count; ++i) complement[i] = static_cast<uint8_t>(~saved[page + i]);
    WriteWindowBytes(ctx, window, page, complement, count);
    if (Result t = WaitControllerIdle(ctx, kLockWaitMs, kind.asic_timeout); !t.ok())
      return Fail(ctx, c, std::move(t));
    if (Result t = WaitRomIdle(ctx, window, c, kLockWaitMs, kind.rom_timeout); !t.ok())
      return Fail(ctx, c, std::move(t));
    RestoreOpcodeRegister(ctx, c);
    WriteTransferControl(ctx, kEndTransfer);
  }

  if (window.CountEqual(0, saved, length) != length)
    return Result::Failure("CheckLock Error: Serial Flash ROM is not locked.");
  return Result::Success();
}

Result LockTestSt(Context& ctx, MemoryWindow& window, const uint8_t* saved, uint32_t length,
                  uint32_t page_size) {
  return RunLockTest(ctx, window, saved, length,
                     {StCommands(ctx), page_size, PageWriteCommand(page_size),
                      "CheckLock Error: write is not disabled.",
                      "CheckLock timeout : poll asic idle after rom write",
                      "CheckLock timeout : poll rom idle after rom write"});
}

Result LockTestGeneric(Context& ctx, MemoryWindow& window, const uint8_t* saved, uint32_t length,
                       uint32_t page_size) {
  return RunLockTest(ctx, window, saved, length,
                     {GenericCommands(), page_size, PageWriteCommand(page_size),
                      "CheckLock: write is not disabled.",
                      "CheckLock timeout : asic not idle after rom write",
                      "CheckLock timeout : rom not idle after rom write"});
}

}  // namespace

SerialLockCheck CheckSerialLock(Context& ctx, MemoryWindow& window) {
  // The test touches its first 48 KiB alone: a buffer that size keeps them.
  std::unique_ptr<uint8_t[]> saved(new (std::nothrow) uint8_t[kLockTestLength]);
  if (!saved) return {1, "Memory allocation error."};
  return CheckSerialLock(ctx, window, saved.get(), false);
}

SerialLockCheck CheckSerialLock(Context& ctx, MemoryWindow& window, uint8_t* saved,
                                bool saved_holds_part) {
  SetSerialCommandBit(ctx);
  const SerialPartRow& part = SerialPartFor(ReadRomType(ctx));

  Result test;
  Result disable;
  if (part.lock_test != LockTestKind::kNone) {
    if (!saved_holds_part) window.ReadBlock(0, saved, kLockTestLength);
    SettleRead(ctx);
    if (part.lock_test == LockTestKind::kSt) {
      test = LockTestSt(ctx, window, saved, kLockTestLength, part.page_size);
      disable = SerialWriteDisableSt(ctx, window);
    } else {
      test = LockTestGeneric(ctx, window, saved, kLockTestLength, part.page_size);
      disable = SerialWriteDisableGeneric(ctx, window);
    }
    SerialEndTransfer(ctx);
  }
  ClearSerialCommandBit(ctx);

  if (test.ok() && disable.ok()) return {1, ""};
  // Cut where the 1024-byte message it was once kept in ended.
  return {0, FieldCut(test.text + "\n" + disable.text, 1024)};
}

}  // namespace vrx
