// Operation 3 with the current ROM as source, end to end on simulated boards:
// the file holds exactly the image the ROM's header announces, or with the
// whole-part source every byte of the part, and every failure closes ROM
// access.
#include <gtest/gtest.h>

#include <algorithm>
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
std::vector<uint8_t> Head(const std::vector<uint8_t>& v, std::size_t n) {
  return {v.begin(), v.begin() + static_cast<std::ptrdiff_t>(std::min(n, v.size()))};
}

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
    for (int16_t source : {int16_t{1}, int16_t{VRX_SAVE_WHOLE_PART}}) {
      SimBoard board(MakeBoard(BoardText(0x7A10, 11, c.flash), std::vector<uint8_t>(0x200, 0xFF)));
      ASSERT_TRUE(board.ok()) << board.error();
      auto request = SaveRequest(board.Path("saved.rom"), source);
      auto reply = NewReply();
      EXPECT_EQ(board.Run(*request, *reply), 1) << c.flash << " " << source;
      EXPECT_STREQ(reply->message, c.message);
      EXPECT_FALSE(std::filesystem::exists(board.Path("saved.rom"))) << c.flash;
      EXPECT_EQ(board.context().rom_access.mode, 0);
    }
  }
}

// --- the whole part ------------------------------------------------------------

// The 48 KiB image, a second image behind it (0xC000..0xC10F) and one byte
// near the part's end; erased elsewhere, up to the part's size.
std::vector<uint8_t> PartWithDataAfterTheImage(uint32_t part_size) {
  std::vector<uint8_t> part = SampleImage();
  part.resize(part_size, 0xFF);
  for (uint32_t i = 0xC000; i < 0xC110; ++i) part[i] = static_cast<uint8_t>(i * 7 + 3);
  part[part_size - 3] = 0x3C;
  return part;
}

std::string WholePartText(const std::string& target, uint32_t bytes) {
  return "Current ROM Image saved to file \"" + target +
         "\" and to Buffer InfoBox.\nWhole flash part saved: " + std::to_string(bytes) +
         " bytes.\n";
}

struct PartKind {
  int rom_type;
  const char* chip;
  const char* wiring;
  uint32_t size;
};

// Every kind of part: ST, ATMEL and generic serial parts, byte-program and
// page-write parallel parts on both wirings.
constexpr PartKind kEveryKind[] = {
    {11, "st-m25p10", "", 0x20000},
    {12, "st-m25p05", "", 0x10000},
    {9, "atmel-at25f1024", "", 0x20000},
    {15, "nx25f011b", "", 0x20000},
    {10, "atmel-at45db011", "", 0x20000},
    {4, "sst39sf010a", "wiring straight\n", 0x20000},
    {4, "sst39sf010a", "wiring swapped\n", 0x20000},
    {8, "at29c010a", "wiring straight\n", 0x20000},
    {8, "at29c010a", "wiring swapped\n", 0x20000},
};

TEST(SaveWholePart, EveryByteOfEveryKindOfPart) {
  for (const PartKind& c : kEveryKind) {
    SCOPED_TRACE(std::string(c.chip) + " " + c.wiring);
    const std::vector<uint8_t> part = PartWithDataAfterTheImage(c.size);
    SimBoard board(MakeBoard(
        BoardText(0x7A10, c.rom_type, c.chip, std::string(c.wiring) + "reg 0x40 0x12345678\n"),
        part));
    ASSERT_TRUE(board.ok()) << board.error();
    ASSERT_EQ(Head(board.PartContents(), c.size), part);  // the simulator holds what was put
    const std::string target = board.Path("whole.rom");
    auto request = SaveRequest(target, VRX_SAVE_WHOLE_PART);
    auto reply = NewReply();

    EXPECT_EQ(board.Run(*request, *reply), 0) << reply->message;
    EXPECT_EQ(std::string(reply->message), WholePartText(target, c.size));
    EXPECT_EQ(board.ReadFile("whole.rom"), part);
    EXPECT_EQ(reply->file_info.image_length, 0xC000u);  // the image's own information
    EXPECT_EQ(std::string(reply->file_path), target);
    EXPECT_EQ(Head(board.PartContents(), c.size), part);  // reading changed nothing
    EXPECT_EQ(board.context().rom_access.mode, 0);
    EXPECT_EQ(board.PeekRegister(0x30) & 0x80, 0u);
    EXPECT_EQ(board.PeekRegister(0x50), 0u);
    EXPECT_EQ(board.PeekRegister(0x40), 0x12345678u);
  }
}

// A parallel part the flash-part table does not name has no known size:
// nothing is saved rather than a guessed length.
TEST(SaveWholePart, UnknownParallelPartSavesNothing) {
  std::string config = kFlashTestConfig;
  config.replace(config.find("rom D51F AT29C010A 20000 128\n"),
                 std::string("rom D51F AT29C010A 20000 128\n").size(), "");
  const std::vector<uint8_t> part = PartWithDataAfterTheImage(0x20000);
  SimBoard board(MakeBoard(BoardText(0x7A10, 8, "at29c010a"), part, config));
  ASSERT_TRUE(board.ok()) << board.error();
  auto request = SaveRequest(board.Path("whole.rom"), VRX_SAVE_WHOLE_PART);
  auto reply = NewReply();
  EXPECT_EQ(board.Run(*request, *reply), 1);
  EXPECT_STREQ(reply->message,
               "Flash type unknown: the flash part is not in \"VRXVBIOS.CFG\", so its size is "
               "not known. Nothing was saved.");
  EXPECT_FALSE(std::filesystem::exists(board.Path("whole.rom")));
  EXPECT_EQ(board.context().rom_access.mode, 0);
  EXPECT_EQ(board.PeekRegister(0x50), 0u);  // write enable undone
  EXPECT_EQ(Head(board.PartContents(), 0x20000), part);
}

// An interrupted flash can leave the part's start erased and data behind
// it: that data is saved, and only a part that is erased throughout has
// nothing to save. The image-length save still has nothing to save.
TEST(SaveWholePart, ABlankStartWithDataBehindItIsSaved) {
  struct Case { int rom_type; const char* chip; } cases[] = {{11, "st-m25p10"}, {4, "sst39sf010a"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chip);
    std::vector<uint8_t> part(0x20000, 0xFF);
    for (uint32_t i = 0xC000; i < 0xC110; ++i) part[i] = static_cast<uint8_t>(i);
    SimBoard board(MakeBoard(BoardText(0x7A10, c.rom_type, c.chip), part));
    ASSERT_TRUE(board.ok()) << board.error();
    const std::string target = board.Path("whole.rom");

    auto reply = NewReply();
    EXPECT_EQ(board.Run(*SaveRequest(target, VRX_SAVE_WHOLE_PART), *reply), 0) << reply->message;
    EXPECT_EQ(std::string(reply->message),
              WholePartText(target, 0x20000) + "The part holds no BIOS image at its start.\n");
    EXPECT_EQ(board.ReadFile("whole.rom"), part);
    EXPECT_EQ(reply->file_info.image_length, 0u);
    EXPECT_EQ(board.context().rom_access.mode, 0);

    reply = NewReply();
    EXPECT_EQ(board.Run(*SaveRequest(board.Path("image.rom"), 1), *reply), 1);
    EXPECT_TRUE(std::string(reply->message).starts_with("The ROM is blank: ")) << reply->message;
    EXPECT_FALSE(std::filesystem::exists(board.Path("image.rom")));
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
