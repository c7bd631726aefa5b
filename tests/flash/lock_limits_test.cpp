// The lock check's own limits, through operation 1 on parts that take its
// writes (`protect off`): it writes 0xC000 bytes (384 pages of 128 bytes
// with the ST commands, 192 of 256 with the generic ones) and waits at most
// two seconds for each page. The part is told how long one chosen program
// takes (`fault hold-busy N MS`, counted from 1): the last test page just
// inside or just past the wait, and the program after the last page, which
// is no longer the test's but the first of the restore that follows it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "flash_boards.h"

namespace vrx::test {
namespace {

const std::string kNotLocked = "CheckLock Error: Serial Flash ROM is not locked.\n";

struct LockLimitCase {
  const char* name;
  int rom_type;
  const char* flash;
  int op;
  int ms;
  std::string message;
  bool restored;  // the part holds its image again afterwards
};
void PrintTo(const LockLimitCase& c, std::ostream* os) { *os << c.name; }

class LockCheckLimit : public ::testing::TestWithParam<LockLimitCase> {};

TEST_P(LockCheckLimit, EndsWhereTheTestEnds) {
  const LockLimitCase& c = GetParam();
  const std::vector<uint8_t> image = SampleImage();
  const std::string fault =
      "protect off\nfault hold-busy " + std::to_string(c.op) + " " + std::to_string(c.ms) + "\n";
  SimBoard board(MakeBoard(BoardText(0x7A10, c.rom_type, c.flash, fault), image));
  ASSERT_TRUE(board.ok()) << board.error();
  auto request = NewRequest(1);
  auto reply = NewReply();
  board.Run(*request, *reply);
  EXPECT_EQ(reply->flash_result, 0);
  EXPECT_EQ(std::string(reply->message), c.message);
  const std::vector<uint8_t> part = board.PartContents();
  const bool holds_image = std::equal(image.begin(), image.end(), part.begin());
  EXPECT_EQ(holds_image, c.restored);
}

INSTANTIATE_TEST_SUITE_P(
    Parts, LockCheckLimit,
    ::testing::Values(
        LockLimitCase{"StLastPageInside", 11, "st-m25p10", 384, 1990, kNotLocked, true},
        LockLimitCase{"StLastPagePast", 11, "st-m25p10", 384, 2010,
                      "CheckLock timeout : poll rom idle after rom write\n", true},
        // The restore's erase may take five seconds.
        LockLimitCase{"StAfterLastPage", 11, "st-m25p10", 385, 2010, kNotLocked, true},
        LockLimitCase{"AtmelLastPagePast", 9, "atmel-at25f1024", 384, 2010,
                      "CheckLock timeout : poll rom idle after rom write\n", true},
        LockLimitCase{"AtmelAfterLastPage", 9, "atmel-at25f1024", 385, 2010, kNotLocked, true},
        LockLimitCase{"GenericLastPageInside", 15, "nx25f011b", 192, 1990, kNotLocked, true},
        LockLimitCase{"GenericLastPagePast", 15, "nx25f011b", 192, 2010,
                      "CheckLock timeout : rom not idle after rom write\n", true},
        // The restore's first page has two seconds too, and does not get them.
        LockLimitCase{"GenericAfterLastPage", 15, "nx25f011b", 193, 2010,
                      kNotLocked +
                          "ROM contents not restored at 0x100-0xBFFF (48896 bytes): timeout : "
                          "rom not idle after rom write",
                      false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vrx::test
