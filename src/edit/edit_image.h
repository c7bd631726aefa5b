#pragma once

#include <cstdint>

#include "core/context.h"

namespace vrx {

// Applies the request's edits to `image` (a 128 KiB buffer holding `length`
// bytes of image). 0 success: the first `length` bytes hold the edited copy,
// the buffer's bytes past them are left as they were, and `message` (1024
// bytes) holds the integrity report followed by the clock report. 1 failure
// with `message` set; the buffer is unchanged.
int16_t EditImage(Context& ctx, uint8_t* image, uint32_t length, const DiagRequest& request,
                  char* message);

}  // namespace vrx
