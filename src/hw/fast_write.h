#pragma once

#include <cstdint>

#include "core/context.h"

namespace vrx {

bool FastWriteEnabled(Context& ctx);
// False where the platform has no display driver escape: there is no
// registry switch to ask for, so nothing to restore after a flash.
bool HasFastWriteSwitch(Context& ctx);
// 1 when the display driver's registry switch was written, 0 otherwise.
int16_t WriteFastWriteSwitch(Context& ctx, uint32_t value);
int16_t SetFastWriteSwitch(Context& ctx);
int16_t ClearFastWriteSwitch(Context& ctx);

}  // namespace vrx
