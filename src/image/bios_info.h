#pragma once

#include <cstdint>

#include "core/context.h"
#include "vrxvbios/vrx_diag.h"

namespace vrx {

// Parses a 128 KiB image buffer into `info` and leaves the image offsets in
// ctx.image_offsets. 0 success; 1 when the first byte is not 0x55 or an
// offset found in the image leads outside the buffer.
int16_t ParseBiosInfo(Context& ctx, const uint8_t* image, BiosInfo& info);

// Reads the ROM window (up to 128 KiB) into `scratch`, then parses it into
// a cleared ctx.bios_info. 0 success, 1 as ParseBiosInfo.
int16_t ParseRomWindow(Context& ctx, MemoryWindow& window, RomImage& scratch);

// Copies the fields of `info` into a reply's image-information block.
void FillImageInfo(const BiosInfo& info, DiagImageInfo& block);

}  // namespace vrx
