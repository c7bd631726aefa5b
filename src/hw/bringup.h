#pragma once

#include <cstdint>

#include "core/context.h"

namespace vrx {

// Makes the adapter reachable for this call: decides the OS family, opens or
// installs the access driver, creates ctx.hw, fills the snapshot and maps
// the ROM. 0 success, 2 failure with the text in `message` (1024 bytes).
int16_t BringUpAccess(Context& ctx, void* window, char* message);

}  // namespace vrx
