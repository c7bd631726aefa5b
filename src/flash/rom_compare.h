// Whether the ROM holds given bytes, read with the ROM opened for the call.
#pragma once

#include <cstdint>

#include "core/context.h"

namespace vrx {

// Opens ROM access as a save does, compares the ROM from offset 0 with
// `count` bytes, and closes it again. False when the ROM cannot be opened
// (no adapter, no matching ASIC entry, no ROM) or holds other bytes.
bool OpenedRomHolds(Context& ctx, const uint8_t* bytes, uint32_t count);

}  // namespace vrx
