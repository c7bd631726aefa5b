// vrxflash detect and the copy of the part it takes first: a part whose
// weak cell does not take the protection test's bytes back keeps the copy
// (every byte as it was before detect) and the command that restores it;
// a part that was put back, or never written, leaves no file behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <regex>
#include <string>
#include <vector>

#include "cli_run.h"

namespace vrx::test {
namespace {

constexpr uint32_t kPartSize = 0x20000;

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Data to the part's end: a restore that stops early loses it.
std::vector<uint8_t> FullPart() {
  std::vector<uint8_t> rom = SampleImage("sample-7a10.rom");
  const uint32_t length = static_cast<uint32_t>(rom.size());
  rom.resize(kPartSize);
  for (uint32_t i = length; i < kPartSize; ++i) rom[i] = static_cast<uint8_t>(i * 5 + (i >> 9));
  return rom;
}

std::vector<std::string> RomFiles(const CliBoard& board) {
  std::vector<std::string> found;
  for (const std::string& f : board.Files())
    if (f.ends_with(".rom")) found.push_back(f);
  return found;
}

constexpr const char* kFamilies[] = {
    "",  // ST M25P10
    "rom_type 9\nflash atmel-at25f1024\n",
    "rom_type 15\nflash nx25f011b\nreg 0x1C4 0x00050000\n",
};

TEST(VrxflashDetectCopy, APartNotPutBackKeepsTheCopyAndNamesTheRestore) {
  const std::vector<uint8_t> part = FullPart();
  for (const char* family : kFamilies) {
    SCOPED_TRACE(family);
    CliBoard board(part, std::string(family) + "protect off\nfault bitflip 0x100\n");
    const CliResult r = board.Run({"detect"});
    EXPECT_NE(r.status, 0);
    EXPECT_TRUE(Contains(r.out + r.err, "ROM contents not restored at 0x100-0x100 (1 byte)"))
        << r.out << r.err;
    const std::vector<std::string> kept = RomFiles(board);
    ASSERT_EQ(kept.size(), 1u) << r.err;
    EXPECT_TRUE(std::regex_match(kept[0], std::regex("vrx-7a10-[0-9]{8}-[0-9]{6}\\.rom")))
        << kept[0];
    EXPECT_EQ(CliBoard::ReadFile(board.Path(kept[0])), part) << "the part as it was before";
    EXPECT_TRUE(Contains(r.err, "saved in " + kept[0] + "\n")) << r.err;
    EXPECT_TRUE(Contains(r.err, "to put it back: vrxflash ")) << r.err;
    EXPECT_TRUE(Contains(r.err, " --sim " + board.board() + " ")) << r.err;
    EXPECT_TRUE(r.err.ends_with(" " + kept[0] + "\n")) << r.err;
  }
}

TEST(VrxflashDetectCopy, GoesWhereBackupSaysAndIsDeletedWhenNotNeeded) {
  const std::vector<uint8_t> part = FullPart();
  {
    CliBoard board(part, "protect off\nfault bitflip 0x100\n");
    const CliResult r = board.Run({"detect", "--backup", "mine.bin"});
    EXPECT_NE(r.status, 0);
    EXPECT_EQ(CliBoard::ReadFile(board.Path("mine.bin")), part) << r.err;
    EXPECT_TRUE(Contains(r.err, "saved in mine.bin\n")) << r.err;
  }
  // Locked, and unlocked but put back: nothing is left behind.
  for (const char* lines : {"", "protect off\n"}) {
    SCOPED_TRACE(lines);
    CliBoard board(part, lines);
    const CliResult r = board.Run({"detect"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(RomFiles(board), std::vector<std::string>{}) << r.err;
    EXPECT_EQ(board.Rom(), part);
    const CliResult named = board.Run({"detect", "--backup", "mine.bin"});
    EXPECT_EQ(named.status, 0) << named.err;
    EXPECT_FALSE(Contains(named.err, "mine.bin")) << named.err;
    std::vector<std::string> files = board.Files();
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"board.board", "rom.bin"}));
  }
}

TEST(VrxflashDetectCopy, AnExistingBackupFileIsKeptAndDetectRefused) {
  CliBoard board(FullPart());
  CliBoard::WriteFile(board.Path("mine.bin"), {1, 2, 3});
  const CliResult r = board.Run({"detect", "--backup", "mine.bin"});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_TRUE(Contains(r.err, "not detecting")) << r.err;
  EXPECT_EQ(CliBoard::ReadFile(board.Path("mine.bin")), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(board.Run({"detect", "--backup", "x", "--no-backup"}).status, 64);
}

// The backup's own identification of a swapped part that takes plain
// writes stores a cycle in a weak cell it cannot put back: the flash is
// refused, and the user is told which byte changed.
TEST(VrxflashProbe, AFlashRefusedAfterTheProbeChangedAByteNamesIt) {
  const std::vector<uint8_t> part = FullPart();
  CliBoard board(part, "rom_type 4\nflash at29c010a\nwiring swapped\nprotect off\n"
                       "fault bitflip 0x5555\n");
  CliBoard::WriteFile(board.Path("new.rom"), SampleImage("sample-7a10-v2.rom"));
  const CliResult r = board.Run({"flash", "--yes", "new.rom"});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(Contains(r.out + r.err, "Identifying the flash part changed 1 byte of the ROM at "
                                      "0x5555-0x5555 (1 byte)"))
      << r.out << r.err;
  EXPECT_TRUE(Contains(r.err, "not flashing")) << r.err;
  const std::vector<uint8_t> rom = board.Rom();
  ASSERT_EQ(rom.size(), part.size());
  for (uint32_t i = 0; i < kPartSize; ++i)
    if (i != 0x5555) { ASSERT_EQ(rom[i], part[i]) << "at " << i; }
}

// Copies named for this second and the next few already exist, as after a
// detect moments before: the copy takes a name of its own, and the files
// that were there are left as they were.
TEST(VrxflashDetectCopy, ANameTakenInTheSameSecondGetsAnotherName) {
  const std::vector<uint8_t> part = FullPart();
  CliBoard board(part, "protect off\nfault bitflip 0x100\n");
  const std::vector<uint8_t> other = {1, 2, 3};
  const std::time_t now = std::time(nullptr);
  for (int s = 0; s < 5; ++s) {
    const std::time_t at = now + s;
    char stamp[32] = {};
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", std::localtime(&at));
    CliBoard::WriteFile(board.Path(std::string("vrx-detect-") + stamp + ".rom"), other);
    CliBoard::WriteFile(board.Path(std::string("vrx-7a10-") + stamp + ".rom"), other);
  }
  const CliResult r = board.Run({"detect"});
  EXPECT_NE(r.status, 0);
  std::vector<std::string> kept;
  for (const std::string& f : RomFiles(board))
    if (CliBoard::ReadFile(board.Path(f)) == part) kept.push_back(f);
    else EXPECT_EQ(CliBoard::ReadFile(board.Path(f)), other) << f;
  ASSERT_EQ(kept.size(), 1u) << r.err;
  EXPECT_TRUE(Contains(r.err, "saved in " + kept[0] + "\n")) << r.err;
  EXPECT_TRUE(r.err.ends_with(" " + kept[0] + "\n")) << r.err;
}

}  // namespace
}  // namespace vrx::test
