// What flash makes sure of before it asks anything: a file that is no
// image, a damaged one, one the part cannot take, and a part the library
// does not write are refused with no question and no backup. The question
// itself names what is replaced, by what, and the backup; on a terminal the
// progress bar never gets wider than the terminal.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "builders/integrity_stamp.h"
#include "cli_run.h"

namespace vrx::test {
namespace {

constexpr uint32_t kSampleLength = 49152;

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The v2 sample with `change` applied to it, its record made again when
// `restamp` (so that only the planted fault is in it).
template <typename Change>
std::vector<uint8_t> Sample(Change change, bool restamp) {
  std::vector<uint8_t> image = SampleImage("sample-7a10-v2.rom");
  change(image);
  if (restamp) {
    EXPECT_TRUE(StampIntegrityRecord(image, image[2] * 512u));
  }
  return image;
}

// A valid image of `blocks` x 512 bytes grown from the v2 sample.
std::vector<uint8_t> LargeImage(int blocks) {
  std::vector<uint8_t> image = SampleImage("sample-7a10-v2.rom");
  image.resize(static_cast<std::size_t>(blocks) * 512, 0x5A);
  image[2] = static_cast<uint8_t>(blocks);
  for (int tries = 0; tries < 256 && !StampIntegrityRecord(image, blocks * 512u); ++tries)
    ++image.back();
  return image;
}

std::string PcirPointedAt(const std::vector<uint8_t>& image) {
  const uint32_t pcir = image[0x18] | image[0x19] << 8;
  return std::string(image.begin() + pcir, image.begin() + pcir + 4);
}

constexpr const char* kParallel = "rom_type 4\nflash sst39sf010a\nwiring straight\n";

struct Refused {
  const char* what;
  std::vector<uint8_t> file;
  std::string board_lines;
  std::string says;
};

std::vector<Refused> RefusedFiles() {
  // No record to say so: the sum alone tells.
  std::vector<uint8_t> bad_sum_large = LargeImage(192);
  const uint32_t header = bad_sum_large[0x48] | bad_sum_large[0x49] << 8;
  bad_sum_large[header + 14] = bad_sum_large[header + 15] = 0;
  uint8_t sum = 0;
  for (uint8_t b : bad_sum_large) sum = static_cast<uint8_t>(sum + b);
  bad_sum_large.back() = static_cast<uint8_t>(bad_sum_large.back() - sum);
  ++bad_sum_large[0x9000];
  return {
      {"a bad 8-bit sum", Sample([](auto& i) { ++i[0x3000]; }, false), "",
       "v.rom is damaged: the 8-bit sum of its image (its first 49152 bytes) is 0x01, not 0"},
      {"a bad sum in a 96 KiB image on a parallel part", bad_sum_large, kParallel,
       "v.rom is damaged: the 8-bit sum of its image (its first 98304 bytes) is 0x01, not 0"},
      {"no 55 AA", Sample([](auto& i) { i[0] = 0x00; }, false), "",
       "\"v.rom\" is not a valid ROM image file."},
      {"a length byte of 0", Sample([](auto& i) { i[2] = 0; }, false), "",
       "v.rom is not a ROM image: the length byte of its header is 0"},
      {"a broken PCIR signature",
       Sample([](auto& i) { i[(i[0x18] | i[0x19] << 8) + 3] = 'X'; }, true), "",
       "v.rom is not a ROM image: its PCI data structure (at 0x0100, the word at 0x18) does not "
       "start with \"PCIR\""},
      {"a PCIR pointer past the image", Sample([](auto& i) { i[0x19] = 0xF0; }, true), "",
       "v.rom is not a ROM image: its PCI data structure (at 0xF000, the word at 0x18) lies "
       "outside its image"},
      // Two changes that cancel in the sum, not in the hash.
      {"a damaged integrity record",
       Sample([](auto& i) { ++i[0x3000]; --i[0x3001]; }, false), "",
       "v.rom is damaged: its integrity record does not hold the byte sum and file hash of its "
       "image"},
      {"a file larger than the part", LargeImage(192), "rom_type 12\nflash st-m25p05\n",
       "not flashing v.rom: it holds 98304 bytes (its image 98304), more than the flash part's "
       "65536 (ST M25P05); nothing was written"},
      {"a part the library does not write", SampleImage("sample-7a10-v2.rom"), "rom_type 13\n",
       "not flashing v.rom: the adapter's flash part is not in the configuration, so the library "
       "does not write it (Flash type unknown.); nothing was written"},
  };
}

TEST(FlashBeforeTheQuestion, RefusedFilesGetNoQuestionAndNoBackup) {
  const std::vector<uint8_t> rom = SampleImage("sample-7a10.rom");
  for (const Refused& c : RefusedFiles()) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(PcirPointedAt(SampleImage("sample-7a10-v2.rom")), "PCIR");
    CliBoard board(rom, c.board_lines);
    board.WriteFile(board.Path("v.rom"), c.file);
    const std::vector<std::string> before = SortedFiles(board);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"flash", "--yes", "v.rom"},
          std::vector<std::string>{"flash", "--yes", "--backup", "b.rom", "v.rom"},
          std::vector<std::string>{"raw", "2", "--yes", "--image", "v.rom"}}) {
      const CliResult r = board.Run(args);
      EXPECT_EQ(r.status, 1) << r.out << r.err;
      EXPECT_TRUE(Contains(r.err, c.says)) << r.err;
      EXPECT_FALSE(Contains(r.err, "[y/N]")) << r.err;
      EXPECT_FALSE(Contains(r.out + r.err, "saved")) << r.out << r.err;
      EXPECT_FALSE(Contains(r.err, "progress:")) << r.err;
      EXPECT_EQ(SortedFiles(board), before);  // no backup, whole, cut or temporary
    }
    EXPECT_EQ(board.Rom(), rom);
  }
}

// The library's own refusal, once the backup is made: the backup stays and
// is named, under the default name as under --backup.
TEST(FlashBeforeTheQuestion, ALibraryRefusalAfterTheBackupKeepsAndNamesIt) {
  const std::vector<uint8_t> rom = SampleImage("sample-7a10.rom");
  CliBoard board(rom);
  board.WriteFile(board.Path("v2.rom"), SampleImage("sample-7a10-v2.rom"));
  const std::string program = FlashReplyWrapper(
      board, "VRX_SHIM_FLASH_TEXT='File too large.' VRX_SHIM_FLASH_STATUS=1 VRX_SHIM_SKIP_FLASH=1");
  const CliResult r = board.Run({"flash", "--yes", "v2.rom"}, true, program);
  EXPECT_EQ(r.status, 1) << r.err;
  std::string backup;
  for (const std::string& f : board.Files())
    if (f.starts_with("vrx-7a10-")) backup = f;
  ASSERT_NE(backup, "") << r.err;
  EXPECT_EQ(CliBoard::ReadFile(board.Path(backup)), [&] {
    std::vector<uint8_t> part = rom;
    part.resize(0x20000, 0xFF);
    return part;
  }());
  EXPECT_TRUE(Contains(r.err, "vrxflash: the ROM's current contents are saved in " + backup))
      << r.err;
  EXPECT_TRUE(Contains(r.err, "vrxflash: nothing was written\nvrxflash: the ROM is as it was; its "
                              "contents stay saved in " + backup + "\n"))
      << r.err;
  EXPECT_EQ(board.Rom(), rom);
}

// vrxflash ARGS on a terminal of `columns` columns, `input` typed on it.
// Empty when the system has no `script` to give it one.
std::string OnTerminal(const CliBoard& board, const std::vector<std::string>& args,
                       const std::string& input, int columns) {
  if (std::system("command -v script >/dev/null 2>&1") != 0) return "";
  std::string command = "stty cols " + std::to_string(columns) + "; exec " +
                        ShellQuoted(VRX_BINARY_DIR "/vrxflash") + " --sim " +
                        ShellQuoted(board.board());
  for (const std::string& a : args) command += " " + ShellQuoted(a);
  const std::string out = board.Path(".tty");
  const std::string line = "cd " + ShellQuoted(board.dir()) + " && printf '%s' " +
                           ShellQuoted(input) + " | script -qec " + ShellQuoted(command) +
                           " /dev/null >" + ShellQuoted(out) + " 2>&1";
  std::system(line.c_str());
  std::string text = ReadText(out);
  std::filesystem::remove(out);
  return text;
}

std::string Date50(const std::vector<uint8_t>& image) {
  return std::string(image.begin() + 0x50, image.begin() + 0x60);
}

TEST(FlashBeforeTheQuestion, TheQuestionNamesBothImagesAndTheBackup) {
  const std::vector<uint8_t> rom = SampleImage("sample-7a10.rom");
  const std::vector<uint8_t> v2 = SampleImage("sample-7a10-v2.rom");
  CliBoard board(rom);
  board.WriteFile(board.Path("v2.rom"), v2);
  const std::string asked = OnTerminal(board, {"flash", "v2.rom"}, "n\n", 200);
  if (asked.empty()) GTEST_SKIP() << "no script(1) to give vrxflash a terminal";
  // The images' own fields (sample README: version bytes 10 01 00 01 and
  // 10 02 00 01, part numbers ...-101 and ...-102).
  EXPECT_TRUE(Contains(asked, "Program v2.rom into the adapter's flash ROM (ST M25P10, 131072 "
                              "bytes)?\r\n"))
      << asked;
  EXPECT_TRUE(Contains(asked, "  now in the ROM: 113-7A100-101, version bytes 16.1.0.1, date "
                              "text \"" + Date50(rom) + "\"\r\n"))
      << asked;
  EXPECT_TRUE(Contains(asked, "  v2.rom: 113-7A100-102, version bytes 16.2.0.1, date text \"" +
                                  Date50(v2) + "\"\r\n"))
      << asked;
  EXPECT_TRUE(Contains(asked, "  backup: the whole part (131072 bytes) is saved first to vrx-7a10-"))
      << asked;
  EXPECT_TRUE(Contains(asked, "[y/N] ")) << asked;
  EXPECT_TRUE(Contains(asked, "vrxflash: nothing was written")) << asked;
  EXPECT_EQ(SortedFiles(board), std::vector<std::string>({"board.board", "rom.bin", "v2.rom"}));
  EXPECT_EQ(board.Rom(), rom);

  const std::string named = OnTerminal(board, {"flash", "--backup", "mine.rom", "v2.rom"}, "n\n", 200);
  EXPECT_TRUE(Contains(named, "  backup: the whole part (131072 bytes) is saved first to "
                              "mine.rom\r\n"))
      << named;
  const std::string none = OnTerminal(board, {"flash", "--no-backup", "v2.rom"}, "n\n", 200);
  EXPECT_TRUE(Contains(none, "  backup: none: --no-backup was given, the ROM's contents are not "
                             "saved\r\n"))
      << none;

  // A file refused before the question is refused on a terminal too.
  board.WriteFile(board.Path("bad.rom"), Sample([](auto& i) { ++i[0x3000]; }, false));
  const std::string refused = OnTerminal(board, {"flash", "bad.rom"}, "y\n", 200);
  EXPECT_TRUE(Contains(refused, "bad.rom is damaged")) << refused;
  EXPECT_FALSE(Contains(refused, "[y/N]")) << refused;
  EXPECT_EQ(board.Rom(), rom);
}

TEST(FlashBeforeTheQuestion, TheBarNeverGetsWiderThanTheTerminal) {
  const std::vector<uint8_t> v2 = SampleImage("sample-7a10-v2.rom");
  for (int columns : {44, 20}) {
    SCOPED_TRACE(columns);
    CliBoard board(SampleImage("sample-7a10.rom"));
    board.WriteFile(board.Path("v2.rom"), v2);
    const std::string shown =
        OnTerminal(board, {"flash", "--yes", "--no-backup", "v2.rom"}, "", columns);
    if (shown.empty()) GTEST_SKIP() << "no script(1) to give vrxflash a terminal";
    EXPECT_TRUE(Contains(shown, "100%")) << shown;
    // Every redraw of the bar (the text between two carriage returns) fits.
    std::string drawn;
    std::istringstream parts(shown);
    int bars = 0;
    while (std::getline(parts, drawn, '\r')) {
      if (!drawn.starts_with("programming")) continue;
      ++bars;
      EXPECT_LT(drawn.size(), static_cast<std::size_t>(columns)) << "[" << drawn << "]";
    }
    EXPECT_GT(bars, 0) << shown;
    const std::vector<uint8_t> now = board.Rom();
    EXPECT_EQ(std::vector<uint8_t>(now.begin(), now.begin() + kSampleLength), v2);
  }
}

}  // namespace
}  // namespace vrx::test
