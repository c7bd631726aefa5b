#pragma once

#include <cstdint>

#include "core/context.h"

namespace vrx {

// Programs a parallel part: the byte count on success, or an error code in
// bits 24..31 with a count or offset in bits 0..23.
uint32_t ProgramParallelFlash(Context& ctx, MemoryWindow& window, const uint8_t* image,
                              uint32_t length, uint16_t rom_id);

// The same for putting bytes back: a page-write part is given only the
// pages that differ, and a byte or page that will not take its value is
// left while the rest are written. The first failure's code, or the count,
// as above.
uint32_t RestoreParallelFlash(Context& ctx, MemoryWindow& window, const uint8_t* image,
                              uint32_t length, uint16_t rom_id);

}  // namespace vrx
