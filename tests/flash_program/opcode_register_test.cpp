// The generic routine never loads 0x1C4: a board whose opcode register does
// not hold the part's code cannot be programmed, where a controller that
// took any opcode as write enable let the flash through.
#include <gtest/gtest.h>

#include "flash_run.h"

namespace vrx::test {
namespace {

TEST(GenericOpcodeRegister, WithoutThePartsCodeNothingIsWritten) {
  const auto old_image = TestImage("2025/01/01 OLD  ");
  struct Case { const char* reg; const char* message; } cases[] = {
      // Nothing answers the status transfers: the line floats high, which
      // reads as busy (bit 7) with writes enabled (bit 4).
      {"", "Error: timeout : rom not idle after rom write"},
      {"reg 0x1C4 0x00060000\n", "Error: timeout : rom not idle after rom write"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reg);
    FlashOutcome out = RunFlash({std::string("rom_type 15\nflash nx25f011b\n") + c.reg, old_image,
                                 TestImage("2026/02/01 NEW  "), kFlashConfig, true, 1});
    ASSERT_TRUE(out.board_ok) << out.board_error;
    EXPECT_EQ(out.status, 1);
    EXPECT_EQ(out.message, c.message + ("\n" + kHoldsOld));
    EXPECT_EQ(Difference(AsPart(out.rom), AsPart(old_image)), "");
  }
}

}  // namespace
}  // namespace vrx::test
