// What vrxflash prints for people: labelled columns, yes/no for the
// write-protection check, a clock edit's value the same wherever it is
// shown, and its own words where the library names a window that is not
// there (the JSON keeps the library's text).
#include <gtest/gtest.h>

#include <regex>

#include "cli_run.h"

namespace vrx::test {
namespace {

// Words of the library's reply that must not reach the readable output; the JSON reply keeps them.
constexpr const char* kWindow = "Buffer InfoBox";

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}
uint16_t Word(const std::vector<uint8_t>& v, uint32_t at) { return v.at(at) | v.at(at + 1) << 8; }

TEST(VrxflashTexts, TheWriteProtectionCheckSaysYesOrNo) {
  // With no extra board line the simulated part is write-protected; the second board turns that
  // off to get the other answer.
  CliBoard locked(SampleImage("sample-7a10.rom"));
  const CliResult yes = locked.Run({"detect"});
  ASSERT_EQ(yes.status, 0) << yes.err;
  EXPECT_TRUE(Contains(yes.out, "\n  write-protected:   yes\n")) << yes.out;

  CliBoard open(SampleImage("sample-7a10.rom"), "protect off\n");
  const CliResult no = open.Run({"detect"});
  EXPECT_TRUE(Contains(no.out + no.err, "write-protected:   no\n")) << no.out << no.err;
  EXPECT_FALSE(Contains(yes.out + no.out, "flash result")) << yes.out;
}

TEST(VrxflashTexts, NoWindowOfAnotherProgramIsNamed) {
  CliBoard board(SampleImage("sample-7a10.rom"));
  // The board starts with the image in v1.rom, so info must find a match for v1 and a difference
  // for v2.
  board.WriteFile(board.Path("v2.rom"), SampleImage("sample-7a10-v2.rom"));
  board.WriteFile(board.Path("v1.rom"), SampleImage("sample-7a10.rom"));
  struct Case {
    std::vector<std::string> args;
    bool sim;
    std::string says;
  };
  // Order matters: the rows share one board, and the flash comes last because it replaces the ROM
  // that the info rows are compared with.
  const Case cases[] = {
      {{"info", "v1.rom"}, true, "The ROM holds this image.\n\nimage file\n"},
      {{"info", "v2.rom"}, true, "The ROM does not hold this image.\n\nimage file\n"},
      {{"info", "v2.rom"}, false, ""},  // no adapter: no comparison to speak of
      {{"save", "saved.rom"}, true, "The current ROM is saved to \"saved.rom\".\n"},
      {{"edit", "v1.rom", "edited.rom", "--part-number", "113-7A100-555"}, false,
       "The edited image is saved to \"edited.rom\"; its date text at 0x50 now holds the date "
       "and time of this edit.\n"},
      {{"flash", "--yes", "--backup", "backup.rom", "v2.rom"}, true,
       "49152 of 49152 bytes verified.\n"},
  };
  for (const Case& c : cases) {
    const CliResult r = board.Run(c.args, c.sim);
    EXPECT_EQ(r.status, 0) << c.args[0] << "\n" << r.err;
    EXPECT_FALSE(Contains(r.out + r.err, kWindow)) << r.out << r.err;
    EXPECT_TRUE(Contains(r.out, c.says)) << c.says << "\n---\n" << r.out;
    // With no adapter there is nothing to compare, so the output must open with the file's own
    // block and no verdict before it.
    if (c.says.empty()) { EXPECT_TRUE(r.out.starts_with("image file\n")) << r.out; }
  }
  // The reply itself is the library's.
  const CliResult json = board.Run({"--json", "info", "v2.rom"});
  // The first sentence holds because the last row flashed v2.rom. The doubled backslash looks for
  // JSON's two-character escape, not for a line break.
  EXPECT_TRUE(Contains(json.out, "ROM contents same as Image File.\\nROM image loaded to Buffer InfoBox."))
      << json.out;
}

TEST(VrxflashTexts, TheEditLabelsItsIntegrityColumnsAndStampsToday) {
  CliBoard board(SampleImage("sample-7a10.rom"));
  board.WriteFile(board.Path("v1.rom"), SampleImage("sample-7a10.rom"));
  // The minute is taken on both sides of the edit: if the clock turns over in between, as from
  // 12:00 to 12:01, either reading may be the one in the file.
  const std::string before = LocalMinute();
  const CliResult r = board.Run({"edit", "v1.rom", "out.rom", "--header-word-28", "0x2802"}, false);
  const std::string after = LocalMinute();
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<uint8_t> out = CliBoard::ReadFile(board.Path("out.rom"));
  uint16_t sum = 0;
  // Adds up the whole saved file, the record's own bytes included, and wraps at 65536: 0xFFFF + 2
  // becomes 0x0001.
  for (uint8_t b : out) sum = static_cast<uint16_t>(sum + b);
  const uint32_t record = Word(out, Word(out, 0x48) + 14);
  char expected[256];
  // The record's byte at 9 is shown as the high half of a word: 0x5A would print as 0x5A00. The
  // second copy lies 32 bytes on, at 41.
  std::snprintf(expected, sizeof expected,
                "integrity record       the image    copy 1       copy 2\n"
                "  byte sum:            0x%04X       0x%04X       0x%04X\n",
                sum, out[record + 9] << 8, out[record + 41] << 8);
  EXPECT_TRUE(Contains(r.out, expected)) << expected << "---\n" << r.out;
  // Lowest byte first; the top byte is widened before the shift so that 0x80 or more stays out of
  // an int's sign bit.
  const uint32_t hash = out[record] | out[record + 1] << 8 | out[record + 2] << 16 |
                        static_cast<uint32_t>(out[record + 3]) << 24;
  // The image's own hash may be any eight digits, as the test does not compute it; the column for
  // copy 1 must show the value stored in the file.
  EXPECT_TRUE(std::regex_search(r.out, std::regex("\n  file hash \\(FileCRC\\): 0x[0-9A-F]{8}   0x" +
                                                  [&] {
                                                    char h[16];
                                                    std::snprintf(h, sizeof h, "%08X", hash);
                                                    return std::string(h);
                                                  }())))
      << r.out;
  const std::string stamp(out.begin() + 0x50, out.begin() + 0x60);
  EXPECT_TRUE(stamp == before || stamp == after) << stamp;
  EXPECT_TRUE(Contains(r.out, "  text at 0x50:      " + stamp + "\n")) << r.out;
}

// 170 MHz is no clock the PLL of the sample board (its reference divider) makes: the report, the
// edited image's information and its clock table agree on the one it does.
TEST(VrxflashTexts, AClockEditShowsTheClockActuallySet) {
  CliBoard board(SampleImage("sample-7a10.rom"), "pll 0x28 0x0000000C\n");
  board.WriteFile(board.Path("v1.rom"), SampleImage("sample-7a10.rom"));
  const CliResult r = board.Run({"edit", "v1.rom", "out.rom", "--memory-clock", "170"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::smatch m;
  // The clock is taken from the report, so the test fixes no number of its own; the warning, the
  // listing, the saved file and a fresh info must then agree with it.
  ASSERT_TRUE(std::regex_search(r.out, m, std::regex("\nmemory clock: set to ([0-9.]+) MHz\n")))
      << r.out;
  const std::string set = m[1];
  EXPECT_NE(set, "170.00");
  EXPECT_TRUE(Contains(r.err, "170.00 MHz for the memory clock; the nearest it reaches, " + set +
                                  " MHz, is set"))
      << r.err;
  EXPECT_TRUE(Contains(r.out, "  memory clock:      " + set + " MHz\n")) << r.out;
  const std::vector<uint8_t> out = CliBoard::ReadFile(board.Path("out.rom"));
  const uint32_t clock_table = Word(out, Word(out, 0x48) + 48);
  char word[16];
  // The file counts in 10 kHz steps: 16633 prints as 166.33. Comparing texts avoids a test for
  // equal floating-point values.
  std::snprintf(word, sizeof word, "%.2f", Word(out, clock_table + 8) / 100.0);
  EXPECT_EQ(word, set);
  const CliResult info = board.Run({"info", "out.rom"}, false);
  EXPECT_TRUE(Contains(info.out, "  memory clock:      " + set + " MHz\n")) << info.out;

  // A clock the PLL makes exactly is set as asked, without a word about it.
  const CliResult exact = board.Run({"edit", "v1.rom", "exact.rom", "--memory-clock", set});
  // Feeding back the clock the tool has just reached gives one that the PLL is known to make.
  ASSERT_EQ(exact.status, 0) << exact.err;
  EXPECT_TRUE(Contains(exact.out, "\nmemory clock: set to " + set + " MHz\n")) << exact.out;
  EXPECT_FALSE(Contains(exact.err, "cannot make")) << exact.err;
}

}  // namespace
}  // namespace vrx::test
