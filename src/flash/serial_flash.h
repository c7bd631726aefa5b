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
const char* ProgramSerialGeneric(Context& ctx, MemoryWindow& window, const uint8_t* image,
                                 uint32_t length);
const char* SerialWriteDisableSt(Context& ctx, MemoryWindow& window);
const char* SerialWriteDisableGeneric(Context& ctx, MemoryWindow& window);
void SerialEndTransfer(Context& ctx);

// What a programming routine returns when the access driver had refused a
// request before the routine's first store that erases or programs the
// part: the routine stopped there, and the part holds what it held.
extern const char* const kRefusedBeforePartWritten;

// The programming routine and write-disable routine for a ROM type.
struct SerialRoutines {
  const char* (*program)(Context&, MemoryWindow&, const uint8_t*, uint32_t);
  const char* (*write_disable)(Context&, MemoryWindow&);
};
SerialRoutines SerialRoutinesFor(uint8_t rom_type);

// 1 locked, 0 not locked (reason in message, 1024 bytes).
int16_t CheckSerialLock(Context& ctx, MemoryWindow& window, char* message);

}  // namespace vrx
