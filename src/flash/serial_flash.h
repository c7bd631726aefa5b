// Programming serial parts through the ASIC's serial ROM controller. Each
// routine returns its Result: success, or the error text.
#pragma once

#include <cstdint>
#include <string>

#include "core/context.h"
#include "core/result.h"
#include "flash/serial_controller.h"

namespace vrx {

// What a programming routine does when the call has met a refusal of the
// access driver by the time of its first store that erases or programs the
// part. A flash stops there, failing with kRefusedBeforePartWritten: nothing of
// the part is lost yet, and the readings it would write on cannot be
// trusted. A restore writes on: it puts back bytes a test overwrote.
enum class EarlierRefusal { kStop, kWriteOn };

// `readback`, when not null, is a buffer of kRomImageSize bytes: the
// routine writes every page, then verifies them all in one read into it,
// which on success holds what the part holds from the first page written to
// the end of the last. Null: each page is verified as soon as it is written.
Result ProgramSerialSt(Context& ctx, MemoryWindow& window, const uint8_t* image, uint32_t length,
                       EarlierRefusal refusal, uint8_t* readback);
Result ProgramSerialAtmel(Context& ctx, MemoryWindow& window, const uint8_t* image, uint32_t length,
                          EarlierRefusal refusal, uint8_t* readback);
// The pages from `start` to `length` of an ST or ATMEL part that the
// routine above erased and wrote up to `start`; nothing is erased.
Result ProgramErasedSerialPages(Context& ctx, MemoryWindow& window, const uint8_t* image,
                                uint32_t start, uint32_t length, uint8_t rom_type,
                                uint8_t* readback);
Result ProgramSerialGeneric(Context& ctx, MemoryWindow& window, const uint8_t* image,
                            uint32_t length, EarlierRefusal refusal, uint8_t* readback);
// The same, for putting back what a protection test overwrote: a page that
// keeps reading back wrong is left and the rest are written; a page the
// part already holds is not written. Success when every page read back. They
// write on after a refusal (EarlierRefusal::kWriteOn): the part holds what a
// test wrote over the user's bytes, and putting them back is the best it
// can be left with.
Result RestoreSerialSt(Context& ctx, MemoryWindow& window, const uint8_t* image, uint32_t length);
Result RestoreSerialAtmel(Context& ctx, MemoryWindow& window, const uint8_t* image,
                          uint32_t length);
Result RestoreSerialGeneric(Context& ctx, MemoryWindow& window, const uint8_t* image,
                            uint32_t length);
Result SerialWriteDisableSt(Context& ctx, MemoryWindow& window);
Result SerialWriteDisableGeneric(Context& ctx, MemoryWindow& window);
void SerialEndTransfer(Context& ctx);

// The status of the failure a programming routine returns with
// EarlierRefusal::kStop when the access driver had refused a request before
// the routine's first store that erases or programs the part: the routine
// stopped there, and the part holds what it held. Every other failure of
// the routines has status 1. The caller tells the user its own text; the
// status never reaches a reply.
inline constexpr int16_t kRefusedBeforePartWritten = 2;

// The programming, write-disable and restore routines for a ROM type.
struct SerialRoutines {
  Result (*program)(Context&, MemoryWindow&, const uint8_t*, uint32_t, EarlierRefusal,
                    uint8_t* readback);
  Result (*write_disable)(Context&, MemoryWindow&);
  Result (*restore)(Context&, MemoryWindow&, const uint8_t*, uint32_t);
};
SerialRoutines SerialRoutinesFor(uint8_t rom_type);
// The commands of ctx.rom_type's family: generic, or ST and ATMEL (which
// reads and keeps the opcode register: restore it before returning).
SerialCommands PartCommands(Context& ctx);

// What the lock test found. `flash_result` is the reply's lock result as
// the host reads it: 1 locked, 0 not locked with the reason in `text` (at
// most 1023 characters). When no buffer could be had for the test it is 1,
// the test did not run and `text` says why.
struct SerialLockCheck {
  int16_t flash_result = 1;
  std::string text;
};
SerialLockCheck CheckSerialLock(Context& ctx, MemoryWindow& window);
// The same, the test's first 48 KiB kept in `saved`; with
// `saved_holds_part` they are there already, read after the part's last
// write, and the test reads nothing before its writes.
SerialLockCheck CheckSerialLock(Context& ctx, MemoryWindow& window, uint8_t* saved,
                                bool saved_holds_part);
inline constexpr uint32_t kSerialLockTestLength = 0xC000;

}  // namespace vrx
