// Texts from a foreign ROM shown on a terminal: control codes and bytes
// above 0x7E become \xHH, and a backslash of the text itself is doubled, so
// that no text can pass for an escape it does not hold.
#include <gtest/gtest.h>

#include "escape.h"

namespace vrx::fileapi {
namespace {

TEST(EscapedText, ControlCodesHighBytesAndBackslashes) {
  struct Case {
    std::string text;
    std::string shown;
  } cases[] = {
      {"113-7A100-102", "113-7A100-102"},
      {"\x1b[2J\x07", "\\x1B[2J\\x07"},
      {"\x9b\x7f~", "\\x9B\\x7F~"},
      {"C:\\x1B", "C:\\\\x1B"},  // the text's own backslash, then plain letters
      {std::string("a\0b", 3), "a\\x00b"},
  };
  for (const Case& c : cases) EXPECT_EQ(EscapedText(c.text), c.shown) << c.shown;
}

}  // namespace
}  // namespace vrx::fileapi
