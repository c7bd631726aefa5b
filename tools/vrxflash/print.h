// The reply's texts (reply_text.h) printed to a stream.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "file_api.h"
#include "image_damage.h"

#include "vrxvbios/vrx_diag.h"

namespace vrx::cli {

void PrintText(std::FILE* out, std::string_view text);

void PrintImageInfo(std::FILE* out, const char* title, const DiagImageInfo& info);
// The judgement's faults as warnings on stderr, each naming `what`; true
// when there were any.
bool WarnOfDamage(const ImageDamage& damage, const std::string& what);
void PrintAdapter(std::FILE* out, const DiagReply& reply);
void PrintFlashPart(std::FILE* out, const DiagReply& reply);
void PrintTables(std::FILE* out, const DiagReply& reply);

}  // namespace vrx::cli
