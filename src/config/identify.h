#pragma once

#include "core/context.h"

namespace vrx {

// Fills device_id, revision_nibble and every flag of ctx.adapter from the
// snapshot and register 0xE0. Called once per call, after bring-up.
void IdentifyAdapter(Context& ctx);

}  // namespace vrx
