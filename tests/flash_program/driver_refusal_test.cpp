// A driver that refuses requests hands back readings that cannot be
// trusted: a flash never writes on them, and one it interrupts has failed.
#include <gtest/gtest.h>

#include "flash_run.h"
#include "sim/sim_platform.h"
#include "support/sim_fixture.h"

namespace vrx::test {
namespace {

const std::string kOldText = "2025/01/01 OLD  ";
const std::string kNewText = "2026/02/01 NEW  ";
const std::string kRefusedBefore =
    "The access driver refused requests before the ROM was written: what was read through it "
    "cannot be trusted.\nNothing was written.\n"
    "The access driver refused ";
const std::string kRefusedDuring =
    "Write Error: the access driver refused requests while the ROM was being programmed.\n"
    "The part may hold a partly written image: program it again before the board is restarted.\n"
    "The access driver refused ";

const std::string kRefusedAfter =
    "The access driver refused requests while the written ROM was being checked: no result of "
    "the checks can be trusted, and the part may not hold the new image; program it again "
    "before the board is restarted.\n"
    "The access driver refused ";

struct RefusalBoard {
  const char* name;
  std::string board;
};
void PrintTo(const RefusalBoard& c, std::ostream* os) { *os << c.name; }

FlashOutcome FlashWithRefusalsAfter(const std::string& board, uint64_t n) {
  return RunFlash({board + "timing none\nfault driver-fail-after " + std::to_string(n) + "\n",
                   TestImage(kOldText), TestImage(kNewText), kFlashConfig, true, 1});
}

uint64_t RequestsOfCleanFlash(const std::string& board) {
  SimBoard sim(SimBoardSetup{board + "timing none\n", TestImage(kOldText), std::string(kFlashConfig)});
  if (!sim.ok()) return 0;
  FlashOutcome out = RunFlashOn(sim, TestImage(kNewText));
  if (out.status != 0) return 0;
  return dynamic_cast<sim::SimPlatform&>(sim.platform()).adapter().requests();
}

class RefusedBeforeProgramming : public ::testing::TestWithParam<RefusalBoard> {};

// From request 11 on the driver refuses everything: the window is open and
// the part answers its ID through the window, but nothing read through the
// driver can be trusted.
TEST_P(RefusedBeforeProgramming, LeavesThePartUntouched) {
  FlashOutcome out = FlashWithRefusalsAfter(GetParam().board, 11);
  ASSERT_TRUE(out.board_ok) << out.board_error;
  EXPECT_EQ(out.status, 1);
  EXPECT_EQ(out.message.rfind(kRefusedBefore, 0), 0u) << out.message;
  EXPECT_EQ(Difference(AsPart(out.rom), AsPart(TestImage(kOldText))), "");
  EXPECT_TRUE(out.progress.empty());
}

INSTANTIATE_TEST_SUITE_P(Parallel, RefusedBeforeProgramming,
                         ::testing::Values(RefusalBoard{"BytePart", kBytePartBoard},
                                           RefusalBoard{"PagePart", kPagePartBoard},
                                           RefusalBoard{"BytePartSwapped",
                                                        "rom_type 4\nwiring swapped\nflash sst39sf010a\n"},
                                           RefusalBoard{"PagePartSwapped",
                                                        "rom_type 4\nwiring swapped\nflash at29c010a\n"}),
                         [](const auto& info) { return std::string(info.param.name); });

class RefusedWhileProgramming : public ::testing::TestWithParam<RefusalBoard> {};

// A quarter into a clean flash's requests the part is being programmed.
TEST_P(RefusedWhileProgramming, IsAFailedWrite) {
  const uint64_t total = RequestsOfCleanFlash(GetParam().board);
  ASSERT_GT(total, 1000u);
  FlashOutcome out = FlashWithRefusalsAfter(GetParam().board, total / 4);
  ASSERT_TRUE(out.board_ok) << out.board_error;
  EXPECT_EQ(out.status, 1);
  EXPECT_NE(out.message.find(kRefusedDuring), std::string::npos) << out.message;
  EXPECT_EQ(out.message.find("Flash ROM is locked."), std::string::npos) << out.message;
}

// Refusals from any point of the second half of a clean flash's requests
// (the end of programming, the protection test, its restore, the
// verification): a write that may have been interrupted, or checks that
// cannot be trusted; never a part reported locked or a flash verified.
TEST_P(RefusedWhileProgramming, OrWhileCheckingIsNeverASuccess) {
  const uint64_t total = RequestsOfCleanFlash(GetParam().board);
  ASSERT_GT(total, 1000u);
  for (uint64_t n = total / 2; n < total; n += total / 40) {
    FlashOutcome out = FlashWithRefusalsAfter(GetParam().board, n);
    ASSERT_TRUE(out.board_ok) << out.board_error;
    EXPECT_EQ(out.status, 1) << "after " << n << " of " << total;
    const bool said = out.message.find(kRefusedDuring) != std::string::npos ||
                      out.message.find(kRefusedAfter) != std::string::npos;
    EXPECT_TRUE(said) << "after " << n << " of " << total << ": " << out.message;
    EXPECT_EQ(out.message.find("Flash ROM is locked."), std::string::npos)
        << "after " << n << " of " << total << ": " << out.message;
  }
}

INSTANTIATE_TEST_SUITE_P(Parts, RefusedWhileProgramming,
                         ::testing::Values(RefusalBoard{"St", kStBoard},
                                           RefusalBoard{"Atmel", kAtmelBoard},
                                           RefusalBoard{"Generic", kGenericBoard},
                                           RefusalBoard{"BytePart", kBytePartBoard},
                                           RefusalBoard{"PagePart", kPagePartBoard}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vrx::test
