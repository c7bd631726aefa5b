#pragma once

#include <cstdint>

#include "core/context.h"

namespace vrx {

// One call of VRX_Diag on a given context: the ten steps of the entry point.
int16_t RunDiag(Context& ctx, void* window, DiagRequest* request, DiagReply* reply);

}  // namespace vrx
