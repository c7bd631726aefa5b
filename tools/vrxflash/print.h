// The reply shown as text: the library's texts exactly as written, and the
// information blocks and table values as labelled fields.
#pragma once

#include <cstdio>
#include <string_view>

#include "vrxvbios/vrx_diag.h"

namespace vrx::cli {

// A text as it is, ended by a line break when it has none (nothing for an
// empty text).
void PrintText(std::FILE* out, std::string_view text);

void PrintImageInfo(std::FILE* out, const char* title, const DiagImageInfo& info);
void PrintAdapter(std::FILE* out, const DiagReply& reply);
void PrintFlashPart(std::FILE* out, const DiagReply& reply);
void PrintTables(std::FILE* out, const DiagReply& reply);

}  // namespace vrx::cli
