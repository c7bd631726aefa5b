// A board whose ROM window takes stores only while a register bit is set:
// the configuration's write-enable steps are what opens it.
#include <gtest/gtest.h>

#include "flash_run.h"

namespace vrx::test {
namespace {

const char* kGatedConfig =
    "asic 7A10 FFF0 VRX7A1X FFFF 0 0\n"
    "wr_en  0050 0 00000001\n"
    "wr_dis 0050 0 00000000\n"
    "rom B5BF SST39SF010A 20000 0\n";

TEST(WriteGate, OpensOnlyThroughTheWriteEnableSteps) {
  const auto old_image = TestImage("2025/01/01 OLD  ");
  const auto new_image = TestImage("2026/02/01 NEW  ");
  const std::string board = std::string(kBytePartBoard) + "write_gate 0x50 0x1\n";

  FlashOutcome gated = RunFlash({board, old_image, new_image, kGatedConfig});
  ASSERT_TRUE(gated.board_ok) << gated.board_error;
  EXPECT_EQ(gated.status, 0) << gated.message;
  EXPECT_EQ(Difference(Head(gated.rom, new_image.size()), new_image), "");

  // Without the steps no command reaches the part: its ID never answers.
  FlashOutcome closed = RunFlash({board, old_image, new_image});
  EXPECT_EQ(closed.status, 1);
  EXPECT_EQ(closed.message, "Flash type unknown.");
  EXPECT_EQ(Difference(AsPart(closed.rom), AsPart(old_image)), "");
}

}  // namespace
}  // namespace vrx::test
