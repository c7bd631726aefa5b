#pragma once

#include <cstdint>
#include <string>

#include "core/context.h"
#include "core/result.h"

namespace vrx {

// Applies the request's edits to `image` (a 128 KiB buffer holding `length`
// bytes of image). On success the first `length` bytes hold the edited copy,
// the buffer's bytes past them are left as they were, and `report` holds the
// integrity report followed by the clock report (at most 1023 characters).
// On failure the text says why (as long) and the buffer and `report` are
// unchanged.
Result EditImage(Context& ctx, uint8_t* image, uint32_t length, const DiagRequest& request,
                 std::string& report);

}  // namespace vrx
