#pragma once

#include <cstdint>

#include "core/context.h"

namespace vrx {

// One call of VRX_Diag on a given context: bring-up, identification of the
// adapter, the configuration, the operation the request names, and the
// lines a refusal of the driver or a change made by probing the ROM adds.
int16_t RunDiag(Context& ctx, void* window, DiagRequest* request, DiagReply* reply);

}  // namespace vrx
