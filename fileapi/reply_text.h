// The reply as text: the library's texts exactly as written, and the
// information blocks and table values as labelled fields. vrxflash prints
// these; the web page shows the same texts.
#pragma once

#include <string>
#include <string_view>

#include "vrxvbios/vrx_diag.h"

namespace vrx::fileapi {

// A text as it is, ended by a line break when it has none (nothing for an
// empty text).
std::string TextLines(std::string_view text);

std::string ImageInfoText(const char* title, const DiagImageInfo& info);
std::string AdapterText(const DiagReply& reply);
std::string FlashPartText(const DiagReply& reply);
std::string TablesText(const DiagReply& reply);

}  // namespace vrx::fileapi
