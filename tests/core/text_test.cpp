// Printf's C99 conversions on every build: a size or a 64-bit count
// followed by a text must print as numbers and leave the text in place (a
// runtime without them would print the letters and take the number for the
// text's pointer).
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>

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

// A text that once went through a fixed buffer (SetText, then FieldText)
// must come out of FieldCut with the same characters: cut at the buffer's
// last byte, and ended at a NUL inside it.
TEST(FieldCut, KeepsWhatAFixedBufferWouldHaveKept) {
  const std::string nul_inside = std::string("before") + '\0' + "after";
  struct Case {
    const char* name;
    std::string text;
    std::size_t capacity;
    std::string kept;
  } cases[] = {
      {"short", "Wrong pointer!\n", 1024, "Wrong pointer!\n"},
      {"exactly fits", std::string(1023, 'a'), 1024, std::string(1023, 'a')},
      {"one too long", std::string(1023, 'a') + "b", 1024, std::string(1023, 'a')},
      {"far too long", std::string(3000, 'c'), 1024, std::string(1023, 'c')},
      {"NUL inside", nul_inside, 1024, "before"},
      {"NUL past the cut", std::string(8, 'd') + '\0' + "e", 5, "dddd"},
      {"empty", "", 1024, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FieldCut(c.text, c.capacity), c.kept);
    std::string buffer(c.capacity, 'x');
    SetText(buffer.data(), buffer.size(), c.text);
    EXPECT_EQ(FieldCut(c.text, c.capacity), FieldText(buffer.data(), buffer.size()));
  }
}

}  // namespace
}  // namespace vrx
