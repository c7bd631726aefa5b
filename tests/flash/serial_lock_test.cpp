// The lock check on a simulated part whose write enable latch was left on:
// it must refuse at once, before a single test write reaches the part.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "flash/rom_window.h"
#include "flash/serial_controller.h"
#include "flash/serial_flash.h"
#include "flash_boards.h"

namespace vrx::test {
namespace {

// Brings the board up with a call that runs no operation.
void BringUp(SimBoard& board) {
  auto request = NewRequest(5);
  auto reply = NewReply();
  ASSERT_EQ(board.Run(*request, *reply), 0) << reply->message;
  ASSERT_NE(board.context().rom_memory, nullptr);
}

void LeaveWriteEnableOn(Context& ctx, MemoryWindow& window, bool generic) {
  SetSerialCommandBit(ctx);
  const SerialCommands commands = generic ? GenericCommands() : StCommands(ctx);
  SendOpcode(ctx, window, commands, kSendOpcode, kOpWriteEnable);
  ASSERT_EQ(WaitControllerIdle(ctx, 100, "busy"), nullptr);
  RestoreOpcodeRegister(ctx, commands);
  WriteTransferControl(ctx, kEndTransfer);
  ClearSerialCommandBit(ctx);
}

TEST(SerialLock, WriteEnableLeftOnIsRefusedWithoutWriting) {
  struct Case { int rom_type; const char* chip; bool generic; const char* text; } cases[] = {
      {11, "st-m25p10", false, "CheckLock Error: write is not disabled.\n"},
      {9, "atmel-at25f1024", false, "CheckLock Error: write is not disabled.\n"},
      {15, "nx25f011b", true, "CheckLock: write is not disabled.\n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chip);
    const std::vector<uint8_t> image = SampleImage();
    SimBoard board(MakeBoard(BoardText(0x7A10, c.rom_type, c.chip, "protect on\n"), image));
    ASSERT_TRUE(board.ok()) << board.error();
    BringUp(board);
    Context& ctx = board.context();
    MemoryWindow& window = *ctx.rom_memory;
    LeaveWriteEnableOn(ctx, window, c.generic);

    char message[1024] = {};
    EXPECT_EQ(CheckSerialLock(ctx, window, message), 0);
    EXPECT_STREQ(message, c.text);
    const std::vector<uint8_t> part = board.PartContents();
    EXPECT_EQ(std::vector<uint8_t>(part.begin(), part.begin() + image.size()), image);

    // The write-disable routine that follows the test turned the latch off.
    EXPECT_EQ(CheckSerialLock(ctx, window, message), 1);
  }
}

}  // namespace
}  // namespace vrx::test
