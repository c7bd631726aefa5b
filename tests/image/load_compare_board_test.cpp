// Operation 0 through the whole call on a simulated serial board: the ROM is
// read through the window that bring-up mapped.
#include <gtest/gtest.h>

#include <string>

#include "builders/image_builder.h"
#include "core/text.h"
#include "support/sim_fixture.h"

namespace vrx::test {
namespace {

// The image the ROM holds, and one that differs from it in a header byte.
ImageBuilder RomImage() {
  ImageBuilder image;
  image.FixChecksum();
  return image;
}

ImageBuilder OtherImage() {
  ImageRecipe recipe;
  recipe.header_bytes = {0x01, 0x03, 0x03, 0x04};
  ImageBuilder image(recipe);
  image.FixChecksum();
  return image;
}

TEST(LoadCompareOnBoard, TellsWhetherTheRomHoldsTheFile) {
  const ImageBuilder in_rom = RomImage();
  const ImageBuilder other = OtherImage();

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

// A system that leaves the expansion ROM's decode off shows an empty bus
// through the window mapped at bring-up; the ROM is still found to hold the
// file, and the part is not written.
TEST(LoadCompareOnBoard, FindsTheImageWhenTheRomDecodeIsOff) {
  const ImageBuilder in_rom = RomImage();
  const ImageBuilder other = OtherImage();
  SimBoardSetup setup;
  setup.board = "vendor_id 0x1E5A\ndevice_id 0x7A10\nrom_type 11\nflash st-m25p10\n"
                "rom_decode off\n";
  setup.rom = in_rom.Bytes();
  SimBoard board(setup);
  ASSERT_TRUE(board.ok()) << board.error();
  ASSERT_TRUE(board.WriteFile("same.rom", in_rom.Bytes()));
  ASSERT_TRUE(board.WriteFile("other.rom", other.Bytes()));

  for (const auto& [file, text] :
       {std::pair{"same.rom", "ROM contents same as Image File.\nROM image loaded to Buffer InfoBox."},
        std::pair{"other.rom", "ROM image loaded to Buffer InfoBox."}}) {
    auto request = NewRequest(0);
    SetText(request->image_path, board.Path(file));
    auto reply = NewReply();
    ASSERT_EQ(board.Run(*request, *reply), 0) << reply->message;
    EXPECT_EQ(std::string(reply->message), text) << file;
  }
  EXPECT_EQ(board.Rom(), in_rom.Bytes());
}

}  // namespace
}  // namespace vrx::test
