// Programming serial parts through the ASIC's serial ROM controller. Each
// routine returns null on success or an error text.
#pragma once

#include <cstdint>

#include "core/context.h"

namespace vrx {

const char* ProgramSerialSt(Context& ctx, MemoryWindow& window, const uint8_t* image,
                            uint32_t length);
const char* ProgramSerialAtmel(Context& ctx, MemoryWindow& window, const uint8_t* image,
                               uint32_t length);
// The pages from `start` to `length` of an ST or ATMEL part that the
// routine above erased and wrote up to `start`; nothing is erased.
const char* ProgramErasedSerialPages(Context& ctx, MemoryWindow& window, const uint8_t* image,
                                     uint32_t start, uint32_t length, uint8_t rom_type);
const char* ProgramSerialGeneric(Context& ctx, MemoryWindow& window, const uint8_t* image,
                                 uint32_t length);
// The same, for putting back what a protection test overwrote: a page that
// keeps reading back wrong is left and the rest are written; a page the
// part already holds is not written. Null when every page read back.
const char* RestoreSerialSt(Context& ctx, MemoryWindow& window, const uint8_t* image,
                            uint32_t length);
const char* RestoreSerialAtmel(Context& ctx, MemoryWindow& window, const uint8_t* image,
                               uint32_t length);
const char* RestoreSerialGeneric(Context& ctx, MemoryWindow& window, const uint8_t* image,
                                 uint32_t length);
const char* SerialWriteDisableSt(Context& ctx, MemoryWindow& window);
const char* SerialWriteDisableGeneric(Context& ctx, MemoryWindow& window);
void SerialEndTransfer(Context& ctx);

// The programming, write-disable and restore routines for a ROM type.
struct SerialRoutines {
  const char* (*program)(Context&, MemoryWindow&, const uint8_t*, uint32_t);
  const char* (*write_disable)(Context&, MemoryWindow&);
  const char* (*restore)(Context&, MemoryWindow&, const uint8_t*, uint32_t);
};
SerialRoutines SerialRoutinesFor(uint8_t rom_type);

// 1 locked, 0 not locked (reason in message, 1024 bytes).
int16_t CheckSerialLock(Context& ctx, MemoryWindow& window, char* message);

}  // namespace vrx
