// The five operations VRX_Diag dispatches to. Each returns the call's status
// and leaves its texts in reply.message.
#pragma once

#include <cstdint>

#include "core/context.h"

namespace vrx {

int16_t LoadCompareOperation(Context& ctx, void* window, const DiagRequest& request,
                             DiagReply& reply);                        // 0, image/
int16_t DetectOperation(Context& ctx, void* window, DiagReply& reply);  // 1, flash/
int16_t FlashOperation(Context& ctx, void* window, const DiagRequest& request,
                       DiagReply& reply);                              // 2, flash/
int16_t SaveOperation(Context& ctx, void* window, const DiagRequest& request,
                      DiagReply& reply);                               // 3, image/
int16_t TableInformationOperation(Context& ctx, void* window, const DiagRequest& request,
                                  DiagReply& reply);                   // 4, tables/

}  // namespace vrx
