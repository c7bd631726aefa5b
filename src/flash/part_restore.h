// Operation 2 with source VRX_FLASH_WHOLE_PART: a whole-part backup written
// back byte for byte, with the part's own programming routine, and every
// byte of the part verified. The file is not checked as an image: a backup
// of an erased or damaged part is exactly what must go back unchanged.
#pragma once

#include <cstdint>

#include "core/context.h"

namespace vrx {

// `entry` is the ASIC entry matched for the adapter and its interface.
int16_t RestoreWholePart(Context& ctx, int entry, const DiagRequest& request, DiagReply& reply);

}  // namespace vrx
