// Parts that misbehave: every injected fault ends in its own text and a
// failure status, and a part that let the protection test through gets the
// new image back.
#include <gtest/gtest.h>

#include "flash_run.h"

namespace vrx::test {
namespace {

const std::string kOldText = "2025/01/01 OLD  ";
const std::string kNewText = "2026/02/01 NEW  ";

struct FaultCase {
  const char* name;
  std::string board;
  std::string message;
  bool rom_untouched;  // the fault stops the routine before it writes
};
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class FaultEndsInItsText : public ::testing::TestWithParam<FaultCase> {};

TEST_P(FaultEndsInItsText, WithFailureStatus) {
  const FaultCase& c = GetParam();
  const auto old_image = TestImage(kOldText);
  FlashOutcome out = RunFlash({c.board, old_image, TestImage(kNewText)});
  ASSERT_TRUE(out.board_ok) << out.board_error;
  EXPECT_EQ(out.status, 1);
  EXPECT_EQ(out.message, c.message);
  if (c.rom_untouched) {
    EXPECT_EQ(Difference(AsPart(out.rom), AsPart(old_image)), "");
  }
}

// 0x2345 = 9029 lies in the 128-byte page at 0x2300 = 8960. A part left
// busy does not answer array reads, so the ROM's header cannot be parsed
// any more: that comes first, followed by the routine's own error.
INSTANTIATE_TEST_SUITE_P(
    Faults, FaultEndsInItsText,
    ::testing::Values(
        FaultCase{"StStuckBusy", std::string(kStBoard) + "fault stuck-busy\n",
                  "Error in accessing ROM.\nError: timeout : poll rom idle after bulk erase\n" +
                      HoldsNeither(0),
                  false},
        FaultCase{"AtmelStuckBusy", std::string(kAtmelBoard) + "fault stuck-busy\n",
                  "Error in accessing ROM.\nError: timeout: poll rom idle after bulk erase\n" +
                      HoldsNeither(0),
                  false},
        FaultCase{"GenericStuckBusy", std::string(kGenericBoard) + "fault stuck-busy\n",
                  "Error in accessing ROM.\nError: timeout : rom not idle after rom write\n" +
                      HoldsNeither(0),
                  false},
        FaultCase{"BytePartStuckBusy", std::string(kBytePartBoard) + "fault stuck-busy\n",
                  "Error in accessing ROM.\nWrite Error 11: 0 of 49152 bytes written.\n" + HoldsNeither(0),
                  false},
        FaultCase{"PagePartStuckBusy", std::string(kPagePartBoard) + "fault stuck-busy\n",
                  "Error in accessing ROM.\nWrite Error 01: 0 of 49152 bytes written.\n" + HoldsNeither(0),
                  false},
        FaultCase{"StNoErase", std::string(kStBoard) + "fault no-erase\n",
                  "Error: data not erased\n" + kHoldsOld, true},
        FaultCase{"StBitflip", std::string(kStBoard) + "fault bitflip 0x2345\n",
                  "Error: write error at 9029\n" + HoldsNeither(9029), false},
        FaultCase{"GenericBitflip", std::string(kGenericBoard) + "fault bitflip 0x2345\n",
                  "Error: write error at 9029\n" + HoldsNeither(9029), false},
        FaultCase{"BytePartBitflip", std::string(kBytePartBoard) + "fault bitflip 0x2345\n",
                  "Write Error 12: 9029 of 49152 bytes written.\n" + HoldsNeither(9029), false},
        FaultCase{"PagePartBitflip", std::string(kPagePartBoard) + "fault bitflip 0x2345\n",
                  "Write Error 01: 8960 of 49152 bytes written.\n" + HoldsNeither(9029), false}),
    [](const auto& info) { return std::string(info.param.name); });

struct UnlockedCase {
  const char* name;
  const char* board;
  std::string message;
};
void PrintTo(const UnlockedCase& c, std::ostream* os) { *os << c.name; }

class UnprotectedPart : public ::testing::TestWithParam<UnlockedCase> {};

// The protection test writes the complement of the ROM's start; on a part
// that takes those writes the programmed image must be put back.
TEST_P(UnprotectedPart, IsReportedUnlockedAndKeepsTheNewImage) {
  const UnlockedCase& c = GetParam();
  const auto new_image = TestImage(kNewText);
  FlashOutcome out =
      RunFlash({std::string(c.board) + "fault ignore-protect\n", TestImage(kOldText), new_image});
  ASSERT_TRUE(out.board_ok) << out.board_error;
  EXPECT_EQ(out.status, 1);
  EXPECT_EQ(out.message, c.message);
  EXPECT_EQ(out.flash_result, 0);
  EXPECT_EQ(Difference(Head(out.rom, new_image.size()), new_image), "");
  for (size_t i = 1; i < out.progress.size(); ++i)
    EXPECT_LT(out.progress[i - 1], out.progress[i]) << "the restore must not report progress";
}

INSTANTIATE_TEST_SUITE_P(
    Parts, UnprotectedPart,
    ::testing::Values(
        UnlockedCase{"St", kStBoard,
                     "CheckLock Error: Serial Flash ROM is not locked.\n" + kHoldsNew},
        UnlockedCase{"Generic", kGenericBoard,
                     "CheckLock Error: Serial Flash ROM is not locked.\n" + kHoldsNew},
        UnlockedCase{"PagePart", kPagePartBoard, "Flash ROM is unlocked.\n" + kHoldsNew}),
    [](const auto& info) { return std::string(info.param.name); });

std::string DriverFailsAfter(uint32_t n) {
  return "fault driver-fail-after " + std::to_string(n) + "\n";
}

// Whatever request the driver refuses first, the operation never reports
// success for a ROM that does not hold the image.
TEST(DriverFailure, NeverEndsInFalseSuccess) {
  const auto new_image = TestImage(kNewText);
  bool reached_success = false;
  for (uint32_t n = 1; n < (1u << 24) && !reached_success; n *= 2) {
    FlashOutcome out =
        RunFlash({std::string(kStBoard) + "timing none\n" + DriverFailsAfter(n),
                  TestImage(kOldText), new_image, kFlashConfig, true, 1});
    ASSERT_TRUE(out.board_ok) << out.board_error;
    if (out.status == 0) {
      EXPECT_EQ(Difference(Head(out.rom, new_image.size()), new_image), "")
          << "after " << n << " requests";
      reached_success = true;
    } else {
      EXPECT_FALSE(out.message.empty()) << "after " << n << " requests";
    }
  }
  EXPECT_TRUE(reached_success) << "no request count let the operation finish";
}

// On a part that takes the lock test's writes, a driver that stops in the
// middle of putting the image back must not leave the test's bytes behind
// unannounced: the report names the failed restore.
TEST(DriverFailure, DuringTheRestoreIsReported) {
  const auto new_image = TestImage(kNewText);
  const std::string unlocked = "CheckLock Error: Serial Flash ROM is not locked.\n";
  bool restore_failed = false;
  bool restored = false;
  for (uint32_t n = 1; n < (1u << 22) && !restored; n = n * 3 / 2 + 1) {
    FlashOutcome out = RunFlash({std::string(kStBoard) + "timing none\nfault ignore-protect\n" +
                                     DriverFailsAfter(n),
                                 TestImage(kOldText), new_image, kFlashConfig, true, 1});
    ASSERT_TRUE(out.board_ok) << out.board_error;
    EXPECT_NE(out.status, 0) << "after " << n << " requests: " << out.message;
    if (out.message.rfind(unlocked, 0) != 0) continue;  // stopped before the lock test
    if (out.message.find("\nROM contents not restored") != std::string::npos) {
      restore_failed = true;
      continue;
    }
    // No note: the image must be back.
    EXPECT_EQ(Difference(Head(out.rom, new_image.size()), new_image), "")
        << "after " << n << " requests: " << out.message;
    restored = true;
  }
  EXPECT_TRUE(restore_failed) << "no request count fell into the restore";
  EXPECT_TRUE(restored) << "no request count let the restore finish";
}

// The controller stops finishing transfers at the end of the lock test's
// restore, on a part that took the test's writes: a restore whose pages all
// landed but whose last wait failed leaves the new image in the part, and
// the text says so beside the failed restore; whatever the restore left,
// the text names it as the part shows it.
TEST(LockTestRestore, FailureNamesWhatThePartHolds) {
  const auto old_image = TestImage(kOldText);
  const auto new_image = TestImage(kNewText);
  // Transfers as the controller counts them: the flash (write enable, erase,
  // write enable and page for each of 384 pages, write disable), the lock
  // test (a page each, write disable) and the restore (the flash's again).
  const uint32_t pages = 0xC000 / 128;
  const uint32_t flash = 2 + 2 * pages + 1;
  const uint32_t restored = flash + (pages + 1) + flash;
  bool new_image_named = false;
  for (uint32_t n = restored - 40; n <= restored + 5; ++n) {
    FlashOutcome out = RunFlash({std::string(kStBoard) + "timing none\nfault ignore-protect\n" +
                                     "fault controller-stuck " + std::to_string(n) + "\n",
                                 old_image, new_image, kFlashConfig, true, 1});
    ASSERT_TRUE(out.board_ok) << out.board_error;
    EXPECT_EQ(out.status, 1) << "stuck after " << n;
    const std::string holds = HoldsLine(AsPart(out.rom), AsPart(new_image), AsPart(old_image));
    ASSERT_GE(out.message.size(), holds.size()) << out.message;
    EXPECT_EQ(out.message.substr(out.message.size() - holds.size()), holds)
        << "stuck after " << n << ": " << out.message;
    if (out.message.find("\nROM contents not restored") != std::string::npos &&
        holds == kHoldsNew)
      new_image_named = true;
  }
  EXPECT_TRUE(new_image_named) << "no restore failed after its last page";
}

// The restore's own last steps, on a part that took the lock test's
// writes: its write disable, held past its limit, and its verification,
// which finds the image's first byte drained by the restore's last page
// program. Counted as above: the flash programs 385 times (an erase, then
// the pages), the lock test 384, the restore 385 more; the restore's write
// disable is the controller's last transfer.
TEST(LockTestRestore, ItsLastStepsFailWithTheirOwnTexts) {
  const uint32_t pages = 0xC000 / 128;
  const uint32_t last_transfer = (2 + 2 * pages + 1) + (pages + 1) + (2 + 2 * pages + 1);
  const uint32_t last_program = (1 + pages) + pages + (1 + pages);
  struct Case {
    std::string fault;
    std::string text;
  } cases[] = {
      {"fault hold-controller " + std::to_string(last_transfer) + " 1010\n",
       "ROM contents not restored: timeout : not idle after write disable"},
      {"fault disturb 0 " + std::to_string(last_program) + "\n",
       "ROM contents not restored at 0x0-0x0 (1 byte)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    FlashOutcome out = RunFlash({std::string(kStBoard) + "fault ignore-protect\n" + c.fault,
                                 TestImage(kOldText), TestImage(kNewText)});
    ASSERT_TRUE(out.board_ok) << out.board_error;
    EXPECT_EQ(out.status, 1);
    EXPECT_NE(out.message.find("\n" + c.text + "\nThe part "), std::string::npos) << out.message;
  }
}

}  // namespace
}  // namespace vrx::test
