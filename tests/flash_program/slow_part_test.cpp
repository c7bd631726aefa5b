// Parts at the slow end of their datasheets, or slower: every limit the
// routines set must leave room for them. Also an erase that does nothing on
// a byte-program part, which only the completion poll can tell apart from a
// finished one.
#include <gtest/gtest.h>

#include "flash_run.h"

namespace vrx::test {
namespace {

const std::string kOldText = "2025/01/01 OLD  ";
const std::string kNewText = "2026/02/01 NEW  ";

struct SlowCase {
  const char* name;
  std::string board;
  bool parallel;
};
void PrintTo(const SlowCase& c, std::ostream* os) { *os << c.name; }

class SlowPart : public ::testing::TestWithParam<SlowCase> {};

TEST_P(SlowPart, IsProgrammedWithinTheLimits) {
  const SlowCase& c = GetParam();
  const auto new_image = TestImage(kNewText);
  FlashOutcome out = RunFlash({c.board, TestImage(kOldText), new_image});
  ASSERT_TRUE(out.board_ok) << out.board_error;
  EXPECT_EQ(out.status, 0) << out.message;
  EXPECT_EQ(out.message, c.parallel
                             ? "49152 of 49152 bytes written.\nFlash ROM is locked.\n"
                               "Flash ROM checksum OK.\n49152 of 49152 bytes verified."
                             : "49152 of 49152 bytes written.\nFlash ROM is locked.\n"
                               "49152 of 49152 bytes verified.");
  EXPECT_EQ(Difference(Head(out.rom, new_image.size()), new_image), "");
}

// The ST erase at its maximum takes 2.55 s (limit 5 s); the SST39SF010A's
// erase at ten times its 100 ms maximum still fits the byte routine's 10 s.
INSTANTIATE_TEST_SUITE_P(
    Parts, SlowPart,
    ::testing::Values(SlowCase{"St", std::string(kStBoard) + "timing max\n", false},
                      SlowCase{"Atmel", std::string(kAtmelBoard) + "timing max\n", false},
                      SlowCase{"Generic", std::string(kGenericBoard) + "timing max\n", false},
                      SlowCase{"BytePart", std::string(kBytePartBoard) + "timing max\n", true},
                      SlowCase{"BytePartTenTimesSlower",
                               std::string(kBytePartBoard) + "timing max\nfault slow 10\n", true},
                      SlowCase{"PagePart", std::string(kPagePartBoard) + "timing max\n", true}),
    [](const auto& info) { return std::string(info.param.name); });

// The erase runs its time and changes nothing: programming then fails at
// the first byte whose new value needs a bit the old one has cleared.
TEST(BytePartWithoutErase, FailsAtTheFirstByteThatCannotBeProgrammed) {
  const auto old_image = TestImage(kOldText);
  const auto new_image = TestImage(kNewText);
  size_t first = 0;
  while (first < new_image.size() && (old_image[first] & new_image[first]) == new_image[first])
    ++first;
  ASSERT_LT(first, new_image.size());
  FlashOutcome out =
      RunFlash({std::string(kBytePartBoard) + "fault no-erase\n", old_image, new_image});
  ASSERT_TRUE(out.board_ok) << out.board_error;
  EXPECT_EQ(out.status, 1);
  // Everything before that byte was programmed; the byte and the rest still hold old data.
  EXPECT_EQ(out.message, "Write Error 12: " + std::to_string(first) + " of 49152 bytes written.\n" +
                             HoldsNeither(first));
}

}  // namespace
}  // namespace vrx::test
