// The whole reply as one JSON object, with the field names of vrx_diag.h.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vrxvbios/vrx_diag.h"

namespace vrx::fileapi {

// A JSON string literal: quotes, escapes, control characters and bytes
// above 0x7F as \u00XX (the texts are 8-bit, not UTF-8).
std::string JsonString(std::string_view text);

// {"status": status, <extra texts>, <every field of the reply>}. With
// `omit_zero_arrays`, arrays that hold only zeros (the fields the operation
// did not fill) are left out.
std::string ReplyJson(int status, const DiagReply& reply,
                      const std::vector<std::pair<std::string, std::string>>& extra = {},
                      bool omit_zero_arrays = false);

}  // namespace vrx::fileapi
