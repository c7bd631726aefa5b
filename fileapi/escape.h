// Bytes from an image or a board file shown on a terminal: printable ASCII
// as it is, everything else (control codes, bytes above 0x7E) and the
// backslash escaped as \xHH and \\, so that raw code in a foreign ROM's
// texts cannot move the cursor or change the terminal's state.
#pragma once

#include <string>
#include <string_view>

namespace vrx::fileapi {

std::string EscapedText(std::string_view text);

}  // namespace vrx::fileapi
