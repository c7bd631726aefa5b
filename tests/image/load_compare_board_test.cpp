// Operation 0 through the whole call on a simulated serial board: the ROM is
// read through the window that bring-up mapped.
#include <gtest/gtest.h>

#include <string>

#include "core/text.h"
#include "support/image_builder.h"
#include "support/sim_fixture.h"

namespace vrx::test {
namespace {

TEST(LoadCompareOnBoard, TellsWhetherTheRomHoldsTheFile) {
  ImageBuilder in_rom;
  in_rom.FixChecksum();
  ImageRecipe other_recipe;
  other_recipe.header_bytes = {0x01, 0x03, 0x03, 0x04};
  ImageBuilder other(other_recipe);
  other.FixChecksum();

  SimBoardSetup setup;
  setup.board = "vendor_id 0x1E5A\ndevice_id 0x7A10\nrom_type 11\nflash st-m25p10\n";
  setup.rom = in_rom.Bytes();
  SimBoard board(setup);
  ASSERT_TRUE(board.ok()) << board.error();
  ASSERT_TRUE(board.WriteFile("same.rom", in_rom.Bytes()));
  ASSERT_TRUE(board.WriteFile("other.rom", other.Bytes()));

  auto request = NewRequest(0);
  SetText(request->image_path, board.Path("same.rom"));
  auto reply = NewReply();
  ASSERT_EQ(board.Run(*request, *reply), 0) << reply->message;
  EXPECT_EQ(std::string(reply->message),
            "ROM contents same as Image File.\nROM image loaded to Buffer InfoBox.");
  EXPECT_EQ(std::string(reply->file_path), board.Path("same.rom"));
  EXPECT_EQ(reply->file_info.pcir_device_id, 0x7A10);

  SetText(request->image_path, board.Path("other.rom"));
  reply = NewReply();
  ASSERT_EQ(board.Run(*request, *reply), 0) << reply->message;
  EXPECT_EQ(std::string(reply->message), "ROM image loaded to Buffer InfoBox.");
  EXPECT_EQ(reply->file_info.header_bytes[1], 0x03);
  EXPECT_EQ(board.Rom(), in_rom.Bytes());  // operation 0 never writes the part
}

}  // namespace
}  // namespace vrx::test
