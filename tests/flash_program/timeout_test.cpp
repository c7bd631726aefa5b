// Every wait of the serial routines ends in its own text when the hardware
// never gets there: a controller whose busy bits stay set from a chosen
// transfer on, or a part that stays busy from a chosen operation on. Each
// case also says what the part holds afterwards.
#include <gtest/gtest.h>

#include "flash_run.h"
#include "support/sim_fixture.h"

namespace vrx::test {
namespace {

const std::string kOldText = "2025/01/01 OLD  ";
const std::string kNewText = "2026/02/01 NEW  ";

const std::string kStuckAfter = "fault controller-stuck ";
const std::string kUnreadable = "Error in accessing ROM.\n";

enum class Rom { kOld, kErased, kFirstPageNew, kFirstPageReplaced };

struct TimeoutCase {
  const char* name;
  std::string board;
  std::string message;
  Rom rom;
};
void PrintTo(const TimeoutCase& c, std::ostream* os) { *os << c.name; }

std::vector<uint8_t> Expected(Rom rom, const std::vector<uint8_t>& old_image,
                              const std::vector<uint8_t>& new_image, uint32_t page) {
  std::vector<uint8_t> part = AsPart(old_image);
  if (rom == Rom::kOld) return part;
  if (rom != Rom::kFirstPageReplaced) std::fill(part.begin(), part.end(), 0xFF);
  if (rom != Rom::kErased) std::copy(new_image.begin(), new_image.begin() + page, part.begin());
  return part;
}

class FlashTimeout : public ::testing::TestWithParam<TimeoutCase> {};

TEST_P(FlashTimeout, EndsInItsTextWithThePartAsItWasLeft) {
  const TimeoutCase& c = GetParam();
  const auto old_image = TestImage(kOldText);
  const auto new_image = TestImage(kNewText);
  FlashOutcome out = RunFlash({c.board, old_image, new_image, kFlashConfig, true, 1});
  ASSERT_TRUE(out.board_ok) << out.board_error;
  EXPECT_EQ(out.status, 1);
  const uint32_t page = c.board.find("nx25f011b") != std::string::npos ? 256 : 128;
  const auto left = Expected(c.rom, old_image, new_image, page);
  // A part left busy answers no read: nothing of it reads back.
  const bool busy = c.message.rfind(kUnreadable, 0) == 0;
  EXPECT_EQ(out.message, c.message + "\n" +
                             (busy ? HoldsNeither(0)
                                   : HoldsLine(left, AsPart(new_image), AsPart(old_image))));
  EXPECT_EQ(Difference(AsPart(out.rom), left), "");
}

// Transfers of the ST and ATMEL routines, counted from 0: the write enable,
// the chip erase, the write enable before the first page, the first page.
// The generic routine: the write enable, then the first page.

INSTANTIATE_TEST_SUITE_P(
    Waits, FlashTimeout,
    ::testing::Values(
        TimeoutCase{"StEnable", std::string(kStBoard) + kStuckAfter + "0\n",
                    "Error: timeout 1: poll idle after write enable", Rom::kOld},
        TimeoutCase{"AtmelEnable", std::string(kAtmelBoard) + kStuckAfter + "0\n",
                    "Error: timeout 1: poll idle after write enable", Rom::kOld},
        TimeoutCase{"StErase", std::string(kStBoard) + kStuckAfter + "1\n",
                    kUnreadable + "Error: timeout: poll idle after bulk erase", Rom::kErased},
        TimeoutCase{"StPageEnable", std::string(kStBoard) + kStuckAfter + "2\n",
                    kUnreadable + "Error: timeout 2: poll idle after write enable", Rom::kErased},
        TimeoutCase{"StPageWrite", std::string(kStBoard) + kStuckAfter + "3\n",
                    // The part is idle and its first page holds the header.
                    "Error: timeout : poll asic idle after rom write", Rom::kFirstPageNew},
        TimeoutCase{"StPartBusyAfterPage", std::string(kStBoard) + "fault stuck-busy 1\n",
                    kUnreadable + "Error: timeout : poll rom idle after rom write",
                    Rom::kFirstPageNew},
        TimeoutCase{"GenericEnable", std::string(kGenericBoard) + kStuckAfter + "0\n",
                    "Error: timeout : not idle after write enable", Rom::kOld},
        TimeoutCase{"GenericPageWrite", std::string(kGenericBoard) + kStuckAfter + "1\n",
                    "Error: timeout : asic not idle after rom write", Rom::kFirstPageReplaced}),
    [](const auto& info) { return std::string(info.param.name); });

// A part still busy from an earlier call (its erase never ended) does not
// get past the first status poll of the next one.
TEST(FlashTimeout, PartBusyFromAnEarlierCallStopsAtTheFirstPoll) {
  SimBoard board(SimBoardSetup{std::string(kStBoard) + "clock real\nfault stuck-busy\n",
                               TestImage(kOldText), kFlashConfig});
  ASSERT_TRUE(board.ok()) << board.error();
  board.base().auto_advance_ms = 1;
  FlashOutcome first = RunFlashOn(board, TestImage(kNewText));
  EXPECT_EQ(first.message,
            kUnreadable + "Error: timeout : poll rom idle after bulk erase\n" + HoldsNeither(0));
  FlashOutcome second = RunFlashOn(board, TestImage(kNewText));
  EXPECT_EQ(second.status, 1);
  // The first call left the part erased: the second finds it so and leaves it so.
  EXPECT_EQ(second.message,
            kUnreadable + "Error: timeout 1: poll rom idle after write enable\n" + kHoldsOld);
}

}  // namespace
}  // namespace vrx::test
