// Printf's C99 conversions on every build: a size or a 64-bit count
// followed by a text must print as numbers and leave the text in place (a
// runtime without them would print the letters and take the number for the
// text's pointer).
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>

#include "core/text.h"

namespace vrx {
namespace {

TEST(Printf, SizesAndLongLongsAreNumbers) {
  EXPECT_EQ(Printf("%zu|%s", std::size_t{131072}, "part"), "131072|part");
  EXPECT_EQ(Printf("%llu|%s", 0x100000000ull, "file"), "4294967296|file");
  EXPECT_EQ(Printf("%lld:%02lld", -3ll, 7ll), "-3:07");
}

TEST(Printf, LongTextsAreNotCut) {
  const std::string long_text(5000, 'x');
  EXPECT_EQ(Printf("<%s>", long_text.c_str()), "<" + long_text + ">");
}

}  // namespace
}  // namespace vrx
