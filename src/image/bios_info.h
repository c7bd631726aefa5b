#pragma once

#include <cstdint>

#include "core/context.h"
#include "core/result.h"
#include "vrxvbios/vrx_diag.h"

namespace vrx {

// Parses a 128 KiB image buffer into `info` and leaves the image offsets in
// ctx.image_offsets. Fails when the first byte is not 0x55 or an offset
// found in the image leads outside the buffer; `info` and the offsets are
// then as they were. The text says which; each operation puts its own text
// in the reply.
Result ParseBiosInfo(Context& ctx, const uint8_t* image, BiosInfo& info);

// Reads the ROM window (up to 128 KiB) into `scratch`, then parses it into
// a cleared ctx.bios_info, failing as ParseBiosInfo.
Result ParseRomWindow(Context& ctx, MemoryWindow& window, RomImage& scratch);

// Copies the fields of `info` into a reply's image-information block.
void FillImageInfo(const BiosInfo& info, DiagImageInfo& block);

}  // namespace vrx
