// The whole reply as one JSON object, with the field names of vrx_diag.h.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vrxvbios/vrx_diag.h"

namespace vrx::cli {

// A JSON string literal: quotes, escapes, control characters and bytes
// above 0x7F as \u00XX (the texts are 8-bit, not UTF-8).
std::string JsonString(std::string_view text);

// {"status": status, <extra texts>, <every field of the reply>}. With
// `omit_zero_arrays`, arrays that hold only zeros (the fields the operation
// did not fill) are left out.
std::string ReplyJson(int status, const DiagReply& reply,
                      const std::vector<std::pair<std::string, std::string>>& extra = {},
                      bool omit_zero_arrays = false);

// A JSON object with `members` ("\"key\":value,...") put first.
std::string WithMembers(const std::string& members, const std::string& object);

// vrxflash's --json document of a call's reply: "exit" (its exit status),
// "error" (the library's message, when the call failed), the command's own
// `members` ("\"key\":value,..."), then the reply as ReplyJson gives it. A
// failed call fills few fields: the arrays it leaves zero are left out.
std::string ReplyDocument(int exit_status, int status, const DiagReply& reply,
                          const std::string& members = {},
                          const std::vector<std::pair<std::string, std::string>>& extra = {},
                          bool omit_zero_arrays = false);

// info's members saying whether the file was compared with an adapter's
// ROM and, when it was, whether the ROM holds it (null when not compared).
std::string RomComparisonJson(bool compared, bool matches);

// The document of a run that ended before it had its own (a file that
// cannot be read, a refusal, a usage error): {"error": TEXT, "exit": N}.
std::string ErrorDocument(const std::string& text, int exit_status);

}  // namespace vrx::cli
