/*
 * Maps each byte on its own; the backslash, itself printable, is tested first so that it gets
 * doubled.
 */
#include "escape.h"

#include "core/text.h"

namespace vrx::fileapi {

std::string EscapedText(std::string_view text) {
  std::string out;
  for (char c : text) {
    const unsigned char b = static_cast<unsigned char>(c);
    if (b == '\\') out += "\\\\";
    else if (b >= 0x20 && b < 0x7F) out += c;
    else out += Printf("\\x%02X", b);
  }
  return out;
}

}  // namespace vrx::fileapi
