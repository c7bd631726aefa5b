// vrxflash and the part as a whole: the backup holds every byte of the part,
// verify compares every byte a file holds and looks past an image, a file cut
// short of its image is refused by every command, and a flash whose verdict
// says a written or kept byte did not read back is a write failure.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "cli_run.h"

namespace vrx::test {
namespace {

constexpr uint32_t kSampleLength = 49152;
constexpr uint32_t kPartSize = 0x20000;

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The sample image, a second image behind it (0xC000..0xC1FF) and the part's
// last byte: what a backup of the image alone would lose.
std::vector<uint8_t> RomWithDataAfterTheImage() {
  std::vector<uint8_t> rom = SampleImage("sample-7a10.rom");
  rom.resize(kPartSize, 0xFF);
  for (uint32_t i = kSampleLength; i < 0xC200; ++i) rom[i] = static_cast<uint8_t>(i * 7 + 3);
  rom[kPartSize - 1] = 0x3C;
  return rom;
}

std::vector<uint8_t> Erased(std::vector<uint8_t> rom) {
  rom.resize(kPartSize, 0xFF);
  return rom;
}

std::string BackupFile(const CliBoard& board) {
  for (const std::string& f : board.Files())
    if (std::regex_match(f, std::regex("vrx-7a10-[0-9]{8}-[0-9]{6}\\.rom"))) return f;
  return "";
}

// --- the backup -----------------------------------------------------------------------

TEST(VrxflashWholePart, TheBackupHoldsEveryByteOfThePartAndItsSizeIsPrinted) {
  struct Kind { const char* lines; } kinds[] = {
      {""},
      {"rom_type 9\nflash atmel-at25f1024"},
      {"rom_type 4\nflash sst39sf010a\nwiring swapped"},
      {"rom_type 8\nflash at29c010a"},
  };
  const std::vector<uint8_t> rom = RomWithDataAfterTheImage();
  const std::vector<uint8_t> image = SampleImage("sample-7a10-v2.rom");
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.lines);
    CliBoard board(rom, k.lines);
    board.WriteFile(board.Path("v2.rom"), image);
    const CliResult r = board.Run({"flash", "--yes", "v2.rom"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::string backup = BackupFile(board);
    ASSERT_NE(backup, "") << r.err;
    EXPECT_EQ(CliBoard::ReadFile(board.Path(backup)), rom);
    EXPECT_TRUE(Contains(r.err, "vrxflash: the ROM's current contents are saved in " + backup +
                                    " (131072 bytes)\n"))
        << r.err;
    // Announced once, in vrxflash's words.
    EXPECT_FALSE(Contains(r.out + r.err, "The current ROM is saved to")) << r.out;
  }
}

// --- verify ---------------------------------------------------------------------------

TEST(VrxflashWholePart, VerifyOfABackupComparesEveryByteOfThePart) {
  const std::vector<uint8_t> rom = RomWithDataAfterTheImage();
  CliBoard board(rom);
  ASSERT_EQ(board.Run({"save", "backup.rom"}).status, 0);
  ASSERT_EQ(CliBoard::ReadFile(board.Path("backup.rom")), rom);

  const CliResult same = board.Run({"verify", "backup.rom"});
  EXPECT_EQ(same.status, 0) << same.err;
  EXPECT_EQ(same.out,
            "The ROM holds backup.rom: 131072 of 131072 bytes match, every byte of the flash "
            "part.\n");

  for (uint32_t offset : {0xC105u, kPartSize - 1}) {
    std::vector<uint8_t> changed = rom;
    changed[offset] ^= 0x40;  // past the image: the image itself still matches
    board.WriteFile(board.Path("rom.bin"), changed);
    const CliResult r = board.Run({"verify", "backup.rom"});
    EXPECT_EQ(r.status, 1) << r.out;
    char expected[128];
    std::snprintf(expected, sizeof expected,
                  "The ROM differs from backup.rom: 1 of 131072 bytes differ, the first at "
                  "offset 0x%05X.\n",
                  offset);
    EXPECT_EQ(r.out, expected);
  }
}

TEST(VrxflashWholePart, VerifyOfAnImageSaysWhetherThePartHoldsMore) {
  const std::vector<uint8_t> image = SampleImage("sample-7a10.rom");
  struct Case { std::vector<uint8_t> rom; const char* past; } cases[] = {
      {RomWithDataAfterTheImage(),
       "Past it the flash part holds more: bytes that are not erased from offset 0x0C000 to "
       "0x1FFFF.\n"},
      {Erased(image), "Past it the flash part is erased (81920 bytes).\n"},
  };
  for (const Case& c : cases) {
    CliBoard board(c.rom);
    board.WriteFile(board.Path("image.rom"), image);
    const CliResult r = board.Run({"verify", "image.rom"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, std::string("The ROM holds image.rom: 49152 of 49152 bytes match.\n") + c.past);
  }
}

TEST(VrxflashWholePart, VerifyRefusesAFileLongerThanThePart) {
  CliBoard board(SampleImage("sample-7a10.rom"), "rom_type 12\nflash st-m25p05");
  board.WriteFile(board.Path("big.rom"), Erased(SampleImage("sample-7a10.rom")));
  const CliResult r = board.Run({"verify", "big.rom"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(Contains(r.err, "big.rom holds 131072 bytes, more than the flash part's 65536"))
      << r.err;
}

// --- a file cut short of its image ------------------------------------------------------

TEST(VrxflashWholePart, AFileCutShortOfItsImageIsRefusedByEveryCommand) {
  const std::vector<uint8_t> rom = SampleImage("sample-7a10.rom");
  CliBoard board(rom);
  const std::vector<uint8_t> cut(rom.begin(), rom.begin() + 20000);
  board.WriteFile(board.Path("cut.rom"), cut);
  const std::string text =
      "\"cut.rom\" ends after 20000 bytes, before the end of its image (49152 bytes): the file "
      "is cut short and is not a whole image.";
  struct Case { std::vector<std::string> args; bool sim; } cases[] = {
      {{"info", "cut.rom"}, true},
      {{"info", "cut.rom"}, false},  // no adapter: the file alone
      {{"verify", "cut.rom"}, true},
      {{"flash", "--yes", "cut.rom"}, true},
      {{"raw", "2", "--yes", "--image", "cut.rom"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + (c.sim ? "" : " without an adapter"));
    const CliResult r = board.Run(c.args, c.sim);
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_TRUE(Contains(r.err, text)) << r.err;
    EXPECT_FALSE(Contains(r.out + r.err, "same as Image File")) << r.out;
    EXPECT_FALSE(Contains(r.out + r.err, "match")) << r.out;
    EXPECT_FALSE(Contains(r.err, "nothing to do")) << r.err;
    EXPECT_FALSE(Contains(r.err, "saved in")) << r.err;  // refused before any backup
  }
  EXPECT_EQ(board.Rom(), rom);
}

// --- flash verdicts -------------------------------------------------------------------

// The part is really programmed with the new image (so it reads back whole);
// the library's verdict is replaced by one that says a byte did not.
CliResult FlashWithVerdict(const CliBoard& board, const std::string& text) {
  const std::string wrapper = FlashReplyWrapper(board, "VRX_SHIM_FLASH_TEXT=" + ShellQuoted(text));
  return board.Run({"flash", "--yes", "--backup", "b.rom", "v2.rom"}, true, wrapper);
}

TEST(VrxflashWholePart, AFlashThatLostWrittenOrKeptBytesIsAWriteFailure) {
  const std::vector<uint8_t> rom = RomWithDataAfterTheImage();
  const char* failures[] = {
      "Verify Error: 200 of 272 bytes after the image kept.",
      "Error in accessing ROM.\nVerify Error: 200 of 272 bytes after the image kept.",
      "Verify Error: 49000 of 49152 bytes verified.",
      "Error: write error at 49408",
      "Write Error 12: 100 of 49152 bytes written.",
  };
  for (const char* text : failures) {
    SCOPED_TRACE(text);
    CliBoard board(rom);
    board.WriteFile(board.Path("v2.rom"), SampleImage("sample-7a10-v2.rom"));
    const CliResult r = FlashWithVerdict(board, text);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_TRUE(Contains(r.err, text)) << r.err;
    EXPECT_TRUE(Contains(r.err, "vrxflash: to restore them, run: vrxflash restore --yes --sim " +
                                board.board() + " b.rom"))
        << r.err;
    EXPECT_FALSE(Contains(r.err, "written and verified")) << r.err;
    EXPECT_FALSE(Contains(r.err, "not write-protected")) << r.err;
    EXPECT_FALSE(Contains(r.err, "nothing was written")) << r.err;
    EXPECT_EQ(CliBoard::ReadFile(board.Path("b.rom")), rom);  // the backup is kept
  }

  // A part that verified but took the protection test's writes is still
  // reported as unprotected.
  CliBoard board(rom);
  board.WriteFile(board.Path("v2.rom"), SampleImage("sample-7a10-v2.rom"));
  const CliResult r = FlashWithVerdict(board, "Flash ROM is unlocked.");
  EXPECT_EQ(r.status, 4) << r.err;
  EXPECT_TRUE(Contains(r.err, "not write-protected")) << r.err;
}

}  // namespace
}  // namespace vrx::test
