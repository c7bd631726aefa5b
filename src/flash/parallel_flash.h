#pragma once

#include <cstdint>

#include "core/context.h"

namespace vrx {

// Programs a parallel part: the byte count on success, or an error code in
// bits 24..31 with a count or offset in bits 0..23.
uint32_t ProgramParallelFlash(Context& ctx, MemoryWindow& window, const uint8_t* image,
                              uint32_t length, uint16_t rom_id);

}  // namespace vrx
