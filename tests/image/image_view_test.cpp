// ImageView over a view shorter than the memory behind it: the bytes past
// the view are non-zero text, so a read that strays past the end shows up
// in the result instead of passing unnoticed.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>

#include "image/image_view.h"

namespace vrx {
namespace {

// The view covers "AB\0CDEFGH" (9 bytes); "XYZ" lies just past it.
constexpr char kMemory[] = "AB\0CDEFGHXYZ";
constexpr uint32_t kViewSize = 9;

ImageView View() { return ImageView(reinterpret_cast<const uint8_t*>(kMemory), kViewSize); }

struct TextCase {
  uint32_t offset;
  uint32_t limit;
  bool found;
  const char* text;
};

void PrintTo(const TextCase& c, std::ostream* os) {
  *os << "Text(" << c.offset << ", " << c.limit << ")";
}

class ImageViewTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(ImageViewTextTest, StopsAtTerminatorLimitOrEndOfView) {
  const TextCase c = GetParam();
  std::string out = "untouched";
  EXPECT_EQ(View().Text(c.offset, c.limit, out), c.found);
  EXPECT_EQ(out, c.found ? c.text : "untouched");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ImageViewTextTest,
    ::testing::Values(TextCase{0, 100, true, "AB"},            // the terminator ends it
                      TextCase{0, 1, true, "A"},               // the limit cuts first
                      TextCase{0, 2, true, "AB"},              // limit and terminator meet
                      TextCase{2, 100, true, ""},              // a terminator at the offset
                      TextCase{3, 100, true, "CDEFGH"},        // the view's end, not "XYZ"
                      TextCase{3, 0, true, ""},                // no room at all
                      TextCase{8, 0xFFFFFFFFu, true, "H"},     // a limit that would overflow
                      TextCase{kViewSize, 100, false, ""},     // the offset just past the view
                      TextCase{0xFFFFFFFFu, 1, false, ""}));   // far outside

TEST(ImageViewReadTest, ReadsLittleEndianUpToTheLastByteAndNoFurther) {
  const ImageView view = View();
  uint16_t word = 0;
  uint32_t dword = 0;
  uint8_t byte = 0;
  EXPECT_TRUE(view.Word(0, word));
  EXPECT_EQ(word, 0x4241);
  EXPECT_TRUE(view.Dword(5, dword));
  EXPECT_EQ(dword, 0x48474645u);
  EXPECT_TRUE(view.Byte(8, byte));
  EXPECT_EQ(byte, 'H');

  EXPECT_FALSE(view.Word(8, word));
  EXPECT_FALSE(view.Dword(6, dword));
  EXPECT_FALSE(view.Byte(kViewSize, byte));
  EXPECT_FALSE(view.Contains(0xFFFFFFFFu, 2));  // offset + length wraps
}

}  // namespace
}  // namespace vrx
