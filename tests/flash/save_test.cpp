// Operation 3 with the current ROM as source, end to end on simulated boards:
// the file holds exactly the image the ROM's header announces, byte for byte,
// and every failure closes ROM access.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/text.h"
#include "flash_boards.h"

namespace vrx::test {
namespace {

constexpr int16_t kSave = 3;

std::unique_ptr<DiagRequest> SaveRequest(const std::string& target, int16_t source = 1) {
  auto request = NewRequest(kSave);
  request->source = source;
  SetText(request->image_path, target);
  return request;
}

// The 48 KiB image followed by bytes that are not part of it.
std::vector<uint8_t> RomWithTrailer() {
  std::vector<uint8_t> rom = SampleImage();
  rom.resize(0x10000, 0x5A);
  return rom;
}

TEST(SaveCurrentRom, WritesTheImageTheHeaderAnnounces) {
  struct Case { int rom_type; const char* chip; } cases[] = {
      {11, "st-m25p10"}, {4, "sst39sf010a"}, {8, "at29c010a"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chip);
    SimBoard board(MakeBoard(BoardText(0x7A10, c.rom_type, c.chip, "reg 0x40 0x12345678\n"),
                             RomWithTrailer()));
    ASSERT_TRUE(board.ok()) << board.error();
    const std::string target = board.Path("saved.rom");
    auto request = SaveRequest(target);
    auto reply = NewReply();

    EXPECT_EQ(board.Run(*request, *reply), 0) << reply->message;
    EXPECT_EQ(std::string(reply->message),
              "Current ROM Image saved to file \"" + target + "\" and to Buffer InfoBox.\n");
    const std::vector<uint8_t> rom = board.PartContents();
    ASSERT_GE(rom.size(), 0xC000u);
    EXPECT_EQ(board.ReadFile("saved.rom"),
              std::vector<uint8_t>(rom.begin(), rom.begin() + 0xC000));
    EXPECT_EQ(board.ReadFile("saved.rom"), SampleImage());
    EXPECT_EQ(std::string(reply->file_path), target);
    EXPECT_EQ(std::string(reply->file_info.text_50), ImageRecipe{}.text_50);
    EXPECT_EQ(reply->file_info.image_length, 0xC000u);
    EXPECT_EQ(board.context().rom_access.mode, 0);
    EXPECT_EQ(board.PeekRegister(0x30) & 0x80, 0u);  // serial commands off again
    EXPECT_EQ(board.PeekRegister(0x50), 0u);         // parallel write enable undone
    EXPECT_EQ(board.PeekRegister(0x40), 0x12345678u);  // the init step restored on close
  }
}

TEST(SaveCurrentRom, FileFailuresCloseTheRom) {
  SimBoard board(MakeBoard(BoardText(0x7A10, 11, "st-m25p10")));
  ASSERT_TRUE(board.ok()) << board.error();

  auto reply = NewReply();
  auto nowhere = SaveRequest(board.Path("missing-dir/saved.rom"));
  EXPECT_EQ(board.Run(*nowhere, *reply), 1);
  EXPECT_STREQ(reply->message, "File open error.");
  EXPECT_EQ(board.context().rom_access.mode, 0);

  board.base().fail_writes_after = 1000;
  reply = NewReply();
  auto short_write = SaveRequest(board.Path("short.rom"));
  EXPECT_EQ(board.Run(*short_write, *reply), 1);
  EXPECT_STREQ(reply->message, "File write error.");
  EXPECT_EQ(board.context().rom_access.mode, 0);
}

TEST(SaveCurrentRom, BlankOrUnmappableRomSavesNothing) {
  const struct {
    const char* flash;
    const char* message;
  } cases[] = {
      {"st-m25p10",
       "The ROM is blank: the flash part (ST M25P10) answers, but it holds no BIOS image. Nothing "
       "was saved."},
      {"none", "Rom mapping error."},
  };
  for (const auto& c : cases) {
    SimBoard board(MakeBoard(BoardText(0x7A10, 11, c.flash), std::vector<uint8_t>(0x200, 0xFF)));
    ASSERT_TRUE(board.ok()) << board.error();
    auto request = SaveRequest(board.Path("saved.rom"));
    auto reply = NewReply();
    EXPECT_EQ(board.Run(*request, *reply), 1) << c.flash;
    EXPECT_STREQ(reply->message, c.message);
    EXPECT_FALSE(std::filesystem::exists(board.Path("saved.rom"))) << c.flash;
  }
}

TEST(SaveEditedFile, MissingSourceFileIsAnOpenError) {
  SimBoard board(MakeBoard(BoardText(0x7A10, 11, "st-m25p10")));
  ASSERT_TRUE(board.ok()) << board.error();
  auto request = SaveRequest(board.Path("edited.rom"), 0);
  SetText(request->source_path, board.Path("no-such-source.rom"));
  auto reply = NewReply();
  EXPECT_EQ(board.Run(*request, *reply), 1);
  EXPECT_STREQ(reply->message, "File open error.");
  EXPECT_FALSE(std::filesystem::exists(board.Path("edited.rom")));
}

}  // namespace
}  // namespace vrx::test
