// The lock check on a simulated part whose write enable latch was left on:
// it must refuse at once, before a single test write reaches the part.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "flash/serial_flash.h"
#include "flash_boards.h"
#include "sim/sim_platform.h"

namespace vrx::test {
namespace {

// Brings the board up with a call that runs no operation.
void BringUp(SimBoard& board) {
  auto request = NewRequest(5);
  auto reply = NewReply();
  ASSERT_EQ(board.Run(*request, *reply), 0) << reply->message;
  ASSERT_NE(board.context().rom_memory, nullptr);
}

// Sets the part's write enable latch the way any host would reach it, through
// the simulated controller itself rather than the library's serial routines,
// so the state the check must find does not depend on the code being tested:
// serial commands on (0x30 bit 7), the enable opcode in the opcode register
// (0x06, or a generic part's one code), the send-opcode control word, one
// store into the window; then everything as it was found.
void LeaveWriteEnableOn(SimBoard& board, uint8_t enable_opcode) {
  sim::Adapter& adapter = static_cast<sim::SimPlatform&>(board.platform()).adapter();
  const uint32_t rom_control = adapter.PeekRegister(0x30);
  const uint32_t control = adapter.RegisterRead(32, 0x1C0);
  const uint32_t opcode = adapter.RegisterRead(32, 0x1C4);
  adapter.RegisterWrite(32, 0x30, rom_control | 0x80);
  adapter.RegisterWrite(32, 0x1C4, uint32_t{enable_opcode} << 16);
  adapter.RegisterWrite(32, 0x1C0, 0x09000001);
  adapter.BusWrite(8, adapter.ConfigRead(32, 0x30) & ~0x7FFu, 0x00);
  for (int polls = 0; adapter.RegisterRead(32, 0x1C0) & 0x1100; ++polls)
    ASSERT_LT(polls, 100) << "controller stays busy";
  adapter.RegisterWrite(32, 0x1C0, control);
  adapter.RegisterWrite(32, 0x1C4, opcode);
  adapter.RegisterWrite(32, 0x30, rom_control);
}

TEST(SerialLock, WriteEnableLeftOnIsRefusedWithoutWriting) {
  struct Case { int rom_type; const char* chip; uint8_t enable; const char* text; } cases[] = {
      {11, "st-m25p10", 0x06, "CheckLock Error: write is not disabled.\n"},
      {9, "atmel-at25f1024", 0x06, "CheckLock Error: write is not disabled.\n"},
      {15, "nx25f011b", 0x05, "CheckLock: write is not disabled.\n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chip);
    const std::vector<uint8_t> image = SampleImage();
    SimBoard board(MakeBoard(BoardText(0x7A10, c.rom_type, c.chip, "protect on\n"), image));
    ASSERT_TRUE(board.ok()) << board.error();
    BringUp(board);
    Context& ctx = board.context();
    MemoryWindow& window = *ctx.rom_memory;
    LeaveWriteEnableOn(board, c.enable);

    const SerialLockCheck unlocked = CheckSerialLock(ctx, window);
    EXPECT_EQ(unlocked.flash_result, 0);
    EXPECT_EQ(unlocked.text, c.text);
    const std::vector<uint8_t> part = board.PartContents();
    EXPECT_EQ(std::vector<uint8_t>(part.begin(), part.begin() + image.size()), image);

    // The write-disable routine that follows the test turned the latch off.
    EXPECT_EQ(CheckSerialLock(ctx, window).flash_result, 1);
  }
}

}  // namespace
}  // namespace vrx::test
