// Both sides of every limit a flash decides on: a part that needs a little
// less than a wait's time limit is programmed, one that needs a little more
// ends in that wait's text; a page that reads back wrong ten times is still
// written, the eleventh failure ends the routine; the header checks stop
// exactly at the large-image size. The simulated part is told how long one
// chosen operation takes (`fault hold-busy N MS`, operations counted from 1
// as the part starts them) or how often one cell fails (`fault bitflip
// OFFSET COUNT`), so each case sits a few milliseconds (or one failure) from
// its limit whatever the part's own times are.
#include <gtest/gtest.h>

#include "flash_run.h"

namespace vrx::test {
namespace {

const std::string kOldText = "2025/01/01 OLD  ";
const std::string kNewText = "2026/02/01 NEW  ";

const std::string kLockedOk =
    "49152 of 49152 bytes written.\nFlash ROM is locked.\n49152 of 49152 bytes verified.";
const std::string kParallelOk =
    "49152 of 49152 bytes written.\nFlash ROM is locked.\nFlash ROM checksum OK.\n"
    "49152 of 49152 bytes verified.";

std::string Hold(int op, int ms) {
  return "fault hold-busy " + std::to_string(op) + " " + std::to_string(ms) + "\n";
}

// The controller keeps its busy bits this much longer after the chosen
// transfer (counted from 1: opcodes, write disables and pages).
std::string HoldController(int transfer, int ms) {
  return "fault hold-controller " + std::to_string(transfer) + " " + std::to_string(ms) + "\n";
}

struct LimitCase {
  const char* name;
  std::string board;
  std::string config_extra;  // settings added to the configuration
  int16_t status;
  std::string text;  // success: the whole message; failure: its last line
};
void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.name; }

// A failed flash gives its failure's text (after "Error in accessing ROM."
// when the part no longer holds an image), then a line saying what the part
// now holds.
bool FailsWith(const std::string& message, const std::string& failure) {
  return message.starts_with(failure + "\nThe part ") ||
         message.starts_with("Error in accessing ROM.\n" + failure + "\nThe part ");
}

class WaitLimit : public ::testing::TestWithParam<LimitCase> {};

TEST_P(WaitLimit, HoldsForAPartJustInsideAndNotForOneJustPast) {
  const LimitCase& c = GetParam();
  const auto new_image = TestImage(kNewText);
  FlashOutcome out = RunFlash({c.board, TestImage(kOldText), new_image,
                               std::string(kFlashConfig) + c.config_extra});
  ASSERT_TRUE(out.board_ok) << out.board_error;
  EXPECT_EQ(out.status, c.status) << out.message;
  if (c.status == 0) {
    EXPECT_EQ(out.message, c.text);
    EXPECT_EQ(Difference(Head(out.rom, new_image.size()), new_image), "");
  } else {
    EXPECT_TRUE(FailsWith(out.message, c.text)) << out.message;
  }
}

// Operations as the part counts them: ST and ATMEL erase first, then one
// program per page; generic parts program pages only; byte-program parts
// erase and then program byte by byte (the image's first byte first);
// page-write parts write page by page.
INSTANTIATE_TEST_SUITE_P(
    Parts, WaitLimit,
    ::testing::Values(
        LimitCase{"StEraseInside", kStBoard + Hold(1, 4990), "", 0, kLockedOk},
        LimitCase{"StErasePast", kStBoard + Hold(1, 5010), "", 1,
                  "Error: timeout : poll rom idle after bulk erase"},
        LimitCase{"StPageInside", kStBoard + Hold(2, 4990), "", 0, kLockedOk},
        LimitCase{"StPagePast", kStBoard + Hold(2, 5010), "", 1,
                  "Error: timeout : poll rom idle after rom write"},
        LimitCase{"AtmelEraseInside", kAtmelBoard + Hold(1, 4990), "", 0, kLockedOk},
        LimitCase{"AtmelErasePast", kAtmelBoard + Hold(1, 5010), "", 1,
                  "Error: timeout: poll rom idle after bulk erase"},
        LimitCase{"AtmelPageInside", kAtmelBoard + Hold(2, 1990), "", 0, kLockedOk},
        LimitCase{"AtmelPagePast", kAtmelBoard + Hold(2, 2010), "", 1,
                  "Error: timeout : poll rom idle after rom write"},
        LimitCase{"GenericPageInside", kGenericBoard + Hold(1, 1990), "", 0, kLockedOk},
        LimitCase{"GenericPagePast", kGenericBoard + Hold(1, 2010), "", 1,
                  "Error: timeout : rom not idle after rom write"},
        LimitCase{"ByteEraseInside", kBytePartBoard + Hold(1, 9990), "", 0, kParallelOk},
        LimitCase{"ByteErasePast", kBytePartBoard + Hold(1, 10010), "", 1,
                  "Write Error 11: 0 of 49152 bytes written."},
        LimitCase{"ByteInside", kBytePartBoard + Hold(2, 490), "", 0, kParallelOk},
        LimitCase{"BytePast", kBytePartBoard + Hold(2, 510), "", 1,
                  "Write Error 12: 0 of 49152 bytes written."},
        // One try: the page must read back within a second.
        LimitCase{"PageInside", kPagePartBoard + Hold(1, 990), "repeat 1\n", 0, kParallelOk},
        LimitCase{"PagePast", kPagePartBoard + Hold(1, 1010), "repeat 1\n", 1,
                  "Write Error 01: 0 of 49152 bytes written."},
        // Three tries: the page is written again after each second, and the
        // third one is the last.
        LimitCase{"PageLastTry", kPagePartBoard + Hold(1, 2980), "repeat 3\n", 0, kParallelOk},
        LimitCase{"PagePastLastTry", kPagePartBoard + Hold(1, 3020), "repeat 3\n", 1,
                  "Write Error 01: 0 of 49152 bytes written."}),
    [](const auto& info) { return std::string(info.param.name); });

// The waits for the serial controller. Transfers of a flash of the 48 KiB
// image over an erased rest: ST and ATMEL send write enable (1), the chip
// erase (2), then write enable and page data for each of the 384 pages
// (3, 4, ...), the write disable (771), then the lock test's; generic parts
// send write enable (1), 192 pages (2...) and the write disable (194).
INSTANTIATE_TEST_SUITE_P(
    Controller, WaitLimit,
    ::testing::Values(
        LimitCase{"StWriteEnableInside", kStBoard + HoldController(1, 4990), "", 0, kLockedOk},
        LimitCase{"StWriteEnablePast", kStBoard + HoldController(1, 5010), "", 1,
                  "Error: timeout 1: poll idle after write enable"},
        LimitCase{"StEraseInside", kStBoard + HoldController(2, 4990), "", 0, kLockedOk},
        LimitCase{"StErasePast", kStBoard + HoldController(2, 5010), "", 1,
                  "Error: timeout: poll idle after bulk erase"},
        LimitCase{"StRearmInside", kStBoard + HoldController(3, 4990), "", 0, kLockedOk},
        LimitCase{"StRearmPast", kStBoard + HoldController(3, 5010), "", 1,
                  "Error: timeout 2: poll idle after write enable"},
        LimitCase{"StPageInside", kStBoard + HoldController(4, 4990), "", 0, kLockedOk},
        LimitCase{"StPagePast", kStBoard + HoldController(4, 5010), "", 1,
                  "Error: timeout : poll asic idle after rom write"},
        LimitCase{"StWriteDisableInside", kStBoard + HoldController(771, 990), "", 0, kLockedOk},
        LimitCase{"StWriteDisablePast", kStBoard + HoldController(771, 1010), "", 1,
                  "Error: timeout : not idle after write disable"},
        LimitCase{"StLockTestInside", kStBoard + HoldController(772, 1990), "", 0, kLockedOk},
        LimitCase{"StLockTestPast", kStBoard + HoldController(772, 2010), "", 1,
                  "CheckLock timeout : poll asic idle after rom write"},
        LimitCase{"AtmelWriteEnableInside", kAtmelBoard + HoldController(1, 1990), "", 0,
                  kLockedOk},
        LimitCase{"AtmelWriteEnablePast", kAtmelBoard + HoldController(1, 2010), "", 1,
                  "Error: timeout 1: poll idle after write enable"},
        LimitCase{"AtmelEraseInside", kAtmelBoard + HoldController(2, 1990), "", 0, kLockedOk},
        LimitCase{"AtmelErasePast", kAtmelBoard + HoldController(2, 2010), "", 1,
                  "Error: timeout: poll idle after bulk erase"},
        LimitCase{"AtmelPageInside", kAtmelBoard + HoldController(4, 1990), "", 0, kLockedOk},
        LimitCase{"AtmelPagePast", kAtmelBoard + HoldController(4, 2010), "", 1,
                  "Error: timeout : poll asic idle after rom write"},
        LimitCase{"AtmelWriteDisableInside", kAtmelBoard + HoldController(771, 990), "", 0,
                  kLockedOk},
        LimitCase{"AtmelWriteDisablePast", kAtmelBoard + HoldController(771, 1010), "", 1,
                  "Error: timeout : not idle after write disable"},
        LimitCase{"GenericWriteEnableInside", kGenericBoard + HoldController(1, 1990), "", 0,
                  kLockedOk},
        LimitCase{"GenericWriteEnablePast", kGenericBoard + HoldController(1, 2010), "", 1,
                  "Error: timeout : not idle after write enable"},
        LimitCase{"GenericPageInside", kGenericBoard + HoldController(2, 1990), "", 0,
                  kLockedOk},
        LimitCase{"GenericPagePast", kGenericBoard + HoldController(2, 2010), "", 1,
                  "Error: timeout : asic not idle after rom write"},
        LimitCase{"GenericWriteDisableInside", kGenericBoard + HoldController(194, 990), "", 0,
                  kLockedOk},
        LimitCase{"GenericWriteDisablePast", kGenericBoard + HoldController(194, 1010), "", 1,
                  "Error: timeout : not idle after write disable"}),
    [](const auto& info) { return std::string(info.param.name); });

// The first byte at or after `from` whose bit 0 is clear in `image`: a part
// that only clears bits can still repair it when a program left it set.
uint32_t RepairableOffset(const std::vector<uint8_t>& image, uint32_t from) {
  while (from < image.size() && (image[from] & 1)) ++from;
  return from;
}

struct RoutineCase {
  const char* name;
  const char* board;
};
void PrintTo(const RoutineCase& c, std::ostream* os) { *os << c.name; }

class PageErrorLimit : public ::testing::TestWithParam<RoutineCase> {};

TEST_P(PageErrorLimit, TenFailedVerificationsPassAndTheEleventhEndsTheRoutine) {
  const auto new_image = TestImage(kNewText);
  const uint32_t weak = RepairableOffset(new_image, 0x2345);
  ASSERT_LT(weak, new_image.size());
  for (int failures : {10, 11}) {
    SCOPED_TRACE(failures);
    const std::string fault =
        "fault bitflip " + std::to_string(weak) + " " + std::to_string(failures) + "\n";
    FlashOutcome out = RunFlash({GetParam().board + fault, TestImage(kOldText), new_image});
    ASSERT_TRUE(out.board_ok) << out.board_error;
    if (failures == 10) {
      EXPECT_EQ(out.status, 0);
      EXPECT_EQ(out.message, kLockedOk);
      EXPECT_EQ(Difference(Head(out.rom, new_image.size()), new_image), "");
    } else {
      EXPECT_EQ(out.status, 1);
      EXPECT_TRUE(FailsWith(out.message, "Error: write error at " + std::to_string(weak)))
          << out.message;
    }
  }
}

// After the routine gave up, the lock test still runs; on a part that
// takes its writes, the restore must leave exactly what the failed write
// left, which a locked part shows untouched.
TEST_P(PageErrorLimit, AfterTheLimitTheLockTestPutsBackWhatTheWriteLeft) {
  const auto new_image = TestImage(kNewText);
  const uint32_t weak = RepairableOffset(new_image, 0x2345);
  const std::string fault = "fault bitflip " + std::to_string(weak) + " 11\n";
  FlashOutcome locked = RunFlash({GetParam().board + fault, TestImage(kOldText), new_image});
  FlashOutcome unlocked = RunFlash(
      {GetParam().board + fault + "fault ignore-protect\n", TestImage(kOldText), new_image});
  ASSERT_TRUE(locked.board_ok && unlocked.board_ok) << locked.board_error << unlocked.board_error;
  ASSERT_EQ(locked.status, 1) << locked.message;
  EXPECT_EQ(unlocked.status, 1) << unlocked.message;
  EXPECT_EQ(unlocked.flash_result, 0) << unlocked.message;
  EXPECT_EQ(Difference(AsPart(unlocked.rom), AsPart(locked.rom)), "") << unlocked.message;
}

INSTANTIATE_TEST_SUITE_P(Routines, PageErrorLimit,
                         ::testing::Values(RoutineCase{"St", kStBoard},
                                           RoutineCase{"Atmel", kAtmelBoard},
                                           RoutineCase{"Generic", kGenericBoard}),
                         [](const auto& info) { return std::string(info.param.name); });

// Images from 64 KiB up are programmed without the header checks
// (program_test.cpp); one 512-byte block less, a wrong sum is refused
// before anything is written.
TEST(LargeImageThreshold, OneBlockBelowIsStillChecked) {
  const auto old_image = TestImage(kOldText);
  auto image = TestImage(kNewText, 0xFE00);
  image[0x1234] ^= 0x01;  // the 8-bit sum is no longer 0
  FlashOutcome out = RunFlash({kBytePartBoard, old_image, image});
  ASSERT_TRUE(out.board_ok) << out.board_error;
  EXPECT_EQ(out.status, 1);
  EXPECT_EQ(out.message, "Rom file data checksum error.\n");
  EXPECT_EQ(Difference(AsPart(out.rom), AsPart(old_image)), "");
}

}  // namespace
}  // namespace vrx::test
