// Whether the adapter's ROM holds given bytes, for the compare of a file.
#pragma once

#include <cstdint>

#include "core/context.h"

namespace vrx {

// Compares the ROM from offset 0 with `count` bytes through the window
// mapped at bring-up. A system that leaves the expansion ROM's decode off
// (Linux does, until something asks for the ROM) shows no ROM there at all:
// the ROM is then opened as a save opens it, compared, and closed again, so
// that the answer is the ROM's and not the empty bus's. False without an
// adapter, a matching ASIC entry or a ROM.
bool RomHolds(Context& ctx, const uint8_t* bytes, uint32_t count);

}  // namespace vrx
