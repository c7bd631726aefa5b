// A backup is the whole part or there is no flash, and every whole-part
// backup goes back: a driver refusal while the backup is read stops the
// flash before anything is programmed (unless an image-only backup is
// accepted in words), and `restore` writes a whole-part backup back byte
// for byte on every kind of part, whatever its first bytes hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cli_run.h"

namespace vrx::test {
namespace {

constexpr uint32_t kPartSize = 0x20000;
constexpr uint32_t kSampleLength = 49152;

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The sample image, then data of the board's own past it: what a backup of
// the image alone loses.
std::vector<uint8_t> RomWithData() {
  std::vector<uint8_t> rom = SampleImage("sample-7a10.rom");
  rom.resize(kPartSize, 0xFF);
  for (uint32_t i = kSampleLength; i < 0xC400; ++i) rom[i] = static_cast<uint8_t>(i * 11 + 1);
  rom[kPartSize - 2] = 0x5A;
  return rom;
}

// The same with its first bytes erased, as a flash stopped after its erase
// of the first page leaves it, or with them damaged.
std::vector<uint8_t> WithStart(std::vector<uint8_t> rom, bool erased) {
  for (uint32_t i = 0; i < 0x180; ++i) rom[i] = erased ? 0xFF : static_cast<uint8_t>(i * 29 + 7);
  return rom;
}

// --- a refused request while the backup is read ------------------------------------------

// The eighth request of this code is the ROM-type read of the backup's call
// (the image check before it makes two, and the read that learns the part's
// size five, the first of them its own ROM-type read).
constexpr const char* kRefusedRomType = "fault refuse-request 0x9c40648c 8";

// The third is the ROM-type read of the read that learns the part's size,
// before the question: the flash is refused before anything is asked or
// saved.
TEST(VrxflashWholeBackup, ARefusalWhileThePartsSizeIsLearntStopsTheFlashBeforeTheQuestion) {
  const std::vector<uint8_t> rom = RomWithData();
  CliBoard board(rom, "fault refuse-request 0x9c40648c 3");
  board.WriteFile(board.Path("v2.rom"), SampleImage("sample-7a10-v2.rom"));
  const CliResult r = board.Run({"flash", "--yes", "--backup-image-only", "v2.rom"});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_TRUE(Contains(r.err, "vrxflash: not flashing v2.rom: the access driver refused requests "
                              "while the flash part was read to learn its size; nothing was "
                              "written"))
      << r.err;
  EXPECT_FALSE(Contains(r.err, "saved in")) << r.err;
  EXPECT_FALSE(Contains(r.err, "[y/N]")) << r.err;
  EXPECT_EQ(board.Rom(), rom);
  EXPECT_EQ(SortedFiles(board), std::vector<std::string>({"board.board", "rom.bin", "v2.rom"}));
}

TEST(VrxflashWholeBackup, ARefusalWhileTheBackupIsReadStopsTheFlashBeforeProgramming) {
  const std::vector<uint8_t> rom = RomWithData();
  CliBoard board(rom, kRefusedRomType);
  board.WriteFile(board.Path("v2.rom"), SampleImage("sample-7a10-v2.rom"));
  const CliResult r = board.Run({"flash", "--yes", "v2.rom"});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_TRUE(Contains(r.err, "The access driver refused requests while the flash part was being "
                              "read"))
      << r.err;
  EXPECT_FALSE(Contains(r.err, "Flash type unknown")) << r.err;
  EXPECT_FALSE(Contains(r.err, "not in the configuration")) << r.err;
  EXPECT_TRUE(Contains(r.err, "the whole flash part could not be read for the backup: the access "
                              "driver refused requests; not flashing (--backup-image-only"))
      << r.err;
  EXPECT_FALSE(Contains(r.err, "progress:")) << r.err;
  EXPECT_EQ(board.Rom(), rom);
  // No backup under any name, whole, cut or temporary.
  EXPECT_EQ(SortedFiles(board), std::vector<std::string>({"board.board", "rom.bin", "v2.rom"}));
}

TEST(VrxflashWholeBackup, AnImageOnlyBackupAcceptedInWordsLetsTheFlashGoOn) {
  const std::vector<uint8_t> rom = RomWithData();
  CliBoard board(rom, kRefusedRomType);
  const std::vector<uint8_t> v2 = SampleImage("sample-7a10-v2.rom");
  board.WriteFile(board.Path("v2.rom"), v2);
  const CliResult r =
      board.Run({"flash", "--yes", "--backup-image-only", "--backup", "b.rom", "v2.rom"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(Contains(r.err, "backing up the image alone, as --backup-image-only allows")) << r.err;
  EXPECT_TRUE(Contains(r.err, "is saved in b.rom (49152 bytes; the image alone, not the whole "
                              "part)"))
      << r.err;
  EXPECT_EQ(CliBoard::ReadFile(board.Path("b.rom")),
            std::vector<uint8_t>(rom.begin(), rom.begin() + kSampleLength));
  const std::vector<uint8_t> now = board.Rom();
  EXPECT_TRUE(std::equal(v2.begin(), v2.end(), now.begin()));
}

TEST(VrxflashWholeBackup, SaveAfterARefusalFailsAndLeavesNoWholePartFile) {
  // The second request of the code is the ROM-type read of save's one call.
  CliBoard board(RomWithData(), "fault refuse-request 0x9c40648c 2");
  const CliResult r = board.Run({"save", "whole.rom"});
  EXPECT_NE(r.status, 0) << r.out << r.err;
  EXPECT_FALSE(Contains(r.out + r.err, "Whole flash part saved")) << r.out << r.err;
  EXPECT_FALSE(Contains(r.out + r.err, "Flash type unknown")) << r.err;
  EXPECT_EQ(SortedFiles(board), std::vector<std::string>({"board.board", "rom.bin"}));
}

// --- restore ---------------------------------------------------------------------------

struct PartKind {
  const char* name;
  const char* lines;
};

constexpr PartKind kParts[] = {
    {"serial ST M25P10", ""},
    {"serial ATMEL AT25F1024", "rom_type 9\nflash atmel-at25f1024"},
    {"serial generic NX25F011B", "rom_type 15\nflash nx25f011b\nreg 0x1C4 0x00050000"},
    {"parallel byte-program, straight", "rom_type 4\nflash sst39sf010a\nwiring straight"},
    {"parallel byte-program, swapped", "rom_type 4\nflash sst39sf010a\nwiring swapped"},
    {"parallel page-write, straight", "rom_type 8\nflash at29c010a\nwiring straight"},
    {"parallel page-write, swapped", "rom_type 8\nflash at29c010a\nwiring swapped"},
};

TEST(VrxflashRestore, AWholePartBackupGoesBackByteForByteOnEveryKindOfPart) {
  const std::vector<uint8_t> intact = RomWithData();
  struct Start { const char* name; std::vector<uint8_t> rom; } starts[] = {
      {"an image at its start", intact},
      {"its start erased", WithStart(intact, true)},
      {"its start damaged", WithStart(intact, false)},
  };
  for (const PartKind& part : kParts) {
    for (const Start& start : starts) {
      SCOPED_TRACE(std::string(part.name) + ", " + start.name);
      CliBoard board(start.rom, part.lines);
      ASSERT_EQ(board.Run({"save", "backup.rom"}).status, 0);
      ASSERT_EQ(CliBoard::ReadFile(board.Path("backup.rom")), start.rom);
      // Another image programmed over it, then the whole part erased past it.
      board.WriteFile(board.Path("v2.rom"), SampleImage("sample-7a10-v2.rom"));
      ASSERT_EQ(board.Run({"flash", "--yes", "--no-backup", "v2.rom"}).status, 0);
      std::vector<uint8_t> damaged = board.Rom();
      std::fill(damaged.begin() + kSampleLength, damaged.end(), 0xFF);
      board.WriteFile(board.Path("rom.bin"), damaged);

      const CliResult r = board.Run({"restore", "--yes", "backup.rom"});
      EXPECT_EQ(r.status, 0) << r.out << r.err;
      EXPECT_EQ(board.Rom(), start.rom);
      EXPECT_TRUE(Contains(r.out, "131072 of 131072 bytes verified.")) << r.out << r.err;

      // Once more: the part holds it already, and nothing is written.
      const CliResult again = board.Run({"restore", "--yes", "backup.rom"});
      EXPECT_EQ(again.status, 3) << again.out << again.err;
      EXPECT_TRUE(Contains(again.err, "already holds every byte of backup.rom")) << again.err;
    }
  }
}

TEST(VrxflashRestore, AFileThatIsNotThePartsSizeIsRefusedAndNothingIsWritten) {
  const std::vector<uint8_t> rom = RomWithData();
  for (const PartKind& part : {kParts[0], kParts[4]}) {
    SCOPED_TRACE(part.name);
    CliBoard board(rom, part.lines);
    std::vector<uint8_t> image = SampleImage("sample-7a10-v2.rom");
    board.WriteFile(board.Path("image.rom"), image);
    image.resize(kPartSize + 1, 0xFF);
    board.WriteFile(board.Path("long.rom"), image);
    const CliResult shorter = board.Run({"restore", "--yes", "image.rom"});
    EXPECT_EQ(shorter.status, 1) << shorter.out << shorter.err;
    EXPECT_TRUE(Contains(shorter.err, "image.rom holds 49152 bytes, but the flash part")) << shorter.err;
    EXPECT_TRUE(Contains(shorter.err, "nothing was written")) << shorter.err;
    EXPECT_EQ(board.Rom(), rom);
    const CliResult longer = board.Run({"restore", "--yes", "long.rom"});
    EXPECT_EQ(longer.status, 1) << longer.out << longer.err;
    EXPECT_EQ(board.Rom(), rom);
    // The library's own refusal, through one raw call of the restore.
    const CliResult raw = board.Run(
        {"raw", "2", "--yes", "--no-backup", "--source", "0x5257", "--image", "image.rom"});
    EXPECT_EQ(raw.status, 1) << raw.out << raw.err;
    EXPECT_TRUE(Contains(raw.out + raw.err, "\"image.rom\" holds 49152 bytes, but the flash part "))
        << raw.out << raw.err;
    EXPECT_TRUE(Contains(raw.out + raw.err, "holds 131072: only a backup of the whole part is "
                                            "written back.\nNothing was written."))
        << raw.out << raw.err;
    EXPECT_EQ(board.Rom(), rom);
  }
}

TEST(VrxflashRestore, ABackupOfALargerPartIsRefusedByASmallerOne) {
  const std::vector<uint8_t> rom = SampleImage("sample-7a10.rom");
  CliBoard board(rom, "rom_type 12\nflash st-m25p05");
  board.WriteFile(board.Path("big.rom"), RomWithData());
  const CliResult r = board.Run({"restore", "--yes", "big.rom"});
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_TRUE(Contains(r.err, "big.rom holds 131072 bytes, but the flash part (ST M25P05) holds "
                              "65536"))
      << r.err;
  const std::vector<uint8_t> now = board.Rom();
  ASSERT_GE(now.size(), rom.size());
  EXPECT_TRUE(std::equal(rom.begin(), rom.end(), now.begin()));
}

TEST(VrxflashRestore, WithoutATerminalOrYesNothingIsAskedOrWritten) {
  const std::vector<uint8_t> rom = RomWithData();
  CliBoard board(rom);
  board.WriteFile(board.Path("b.rom"), WithStart(rom, true));
  const CliResult r = board.Run({"restore", "b.rom"});
  EXPECT_EQ(r.status, 64) << r.err;
  EXPECT_EQ(board.Rom(), rom);
}

}  // namespace
}  // namespace vrx::test
