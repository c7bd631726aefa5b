// Operation 2 with source = 0 on a simulated serial family G board: the part
// ends up holding the edited image, and a refused edit programs nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "edit_fixture.h"
#include "support/sim_fixture.h"

namespace vrx::test {
namespace {

const char* const kBoard =
    "vendor_id 0x1E5A\ndevice_id 0x7A20\nrom_type 11\nflash st-m25p10\nprotect on\n"
    "timing datasheet\npll 0x28 0x0000000C\n";

std::vector<uint8_t> Head(const std::vector<uint8_t>& bytes, size_t n) {
  return std::vector<uint8_t>(bytes.begin(), bytes.begin() + std::min(n, bytes.size()));
}

int16_t FlashEdited(SimBoard& board, const std::vector<uint8_t>& file, DiagRequest& request,
                    DiagReply& reply) {
  board.WriteFile("image.rom", file);
  std::strcpy(request.image_path, board.Path("image.rom").c_str());
  return board.Run(request, reply);
}

TEST(FlashEditedImage, ProgramsTheEditedCopy) {
  const EditFixture original = DefaultFixture();
  const BuiltImage image = BuildImage(original);
  SimBoard board(SimBoardSetup{kBoard, image.bytes, std::nullopt});
  ASSERT_TRUE(board.ok()) << board.error();
  board.base().local_time = EditTime();

  auto request = UnchangedEdit(original, 2);
  request->new_header_bytes[3] = 0x02;
  request->engine_clock_mhz = 200.0f;
  auto reply = NewReply();
  ASSERT_EQ(FlashEdited(board, image.bytes, *request, *reply), 0) << reply->message;
  EXPECT_STREQ(reply->message,
               "49152 of 49152 bytes written.\nFlash ROM is locked.\n49152 of 49152 bytes verified.");

  EditFixture expected = original;
  expected.recipe.header_bytes[3] = 0x02;
  expected.recipe.text_50 = kEditDate;
  expected.recipe.engine_clock = 20000;
  // Engine 200 MHz as worked out in the save tests: lanes from divider bytes
  // 3 (0x63), 4 (0x59) and 5 (0xF2).
  expected.pll_values = {{0x0A, 0x11593344}, {0x0C, 0x00006307}, {0x0D, 0x000000F2}};
  const std::vector<uint8_t> part = Head(board.PartContents(), original.recipe.length);
  EXPECT_TRUE(RecordIsValid(part));
  EXPECT_EQ(FirstDifference(part, WithRecordOf(BuildImage(expected, false).bytes, part)), "");
  EXPECT_EQ(board.context().pll_edit_pass, 0);
}

TEST(FlashEditedImage, RefusedEditLeavesThePartAlone) {
  const EditFixture original = DefaultFixture();
  const BuiltImage image = BuildImage(original);
  // The part holds another image, so an edit failure that went unnoticed
  // would program the file.
  EditFixture other = original;
  other.recipe.text_50 = "2025/12/31 23:59";
  SimBoard board(SimBoardSetup{kBoard, BuildImage(other).bytes, std::nullopt});
  ASSERT_TRUE(board.ok()) << board.error();
  const std::vector<uint8_t> before = board.PartContents();

  auto request = UnchangedEdit(original, 2);
  request->new_header_bytes[1] = 99;
  request->engine_clock_mhz = 200.0f;
  auto reply = NewReply();
  EXPECT_EQ(FlashEdited(board, image.bytes, *request, *reply), 1);
  EXPECT_STREQ(reply->message, "Invalid entry!\nPlease see specs for reference.");
  EXPECT_EQ(board.PartContents(), before);
}

}  // namespace
}  // namespace vrx::test
