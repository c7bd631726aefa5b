// vrxflash's own words where the plain ones said something else: an image
// given as a board, operands left out, an operation number out of range, a
// save to the standard output, a count of one, and the line about a missing
// adapter beside a file that was refused for what it holds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli_run.h"

namespace vrx::test {
namespace {

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(Words, UsageErrorsNameWhatIsWrong) {
  CliBoard board(SampleImage("sample-7a10.rom"));
  struct Case {
    std::vector<std::string> args;
    std::string says;
  } cases[] = {
      {{"info"}, "vrxflash: missing FILE\n"},
      {{"edit"}, "vrxflash: missing SOURCE and OUT\n"},
      {{"edit", "a.rom"}, "vrxflash: missing OUT\n"},
      {{"raw"}, "vrxflash: missing OP\n"},
      {{"raw", "70000"}, "vrxflash: OP is out of range: 70000 is more than 32767 (0x7FFF)\n"},
      {{"raw", "0x8000"}, "vrxflash: OP is out of range: 0x8000 is more than 32767 (0x7FFF)\n"},
      {{"raw", "7z"}, "vrxflash: OP must be a number, not \"7z\"\n"},
      {{"raw", "--source", "99999", "0"},
       "vrxflash: --source is out of range: 99999 is more than 32767 (0x7FFF)\n"},
  };
  for (const Case& c : cases) {
    const CliResult r = board.Run(c.args, false);
    EXPECT_EQ(r.status, 64) << c.says;
    EXPECT_TRUE(r.err.starts_with(c.says)) << r.err;
  }
}

TEST(Words, AnImageGivenAsTheBoardIsNamedAsOne) {
  CliBoard board(SampleImage("sample-7a10.rom"));
  CliBoard::WriteFile(board.Path("image.rom"), SampleImage("sample-7a10.rom"));
  const CliResult r = board.Run({"detect", "--no-backup", "--sim", "image.rom"}, false);
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(Contains(r.err, "image.rom: this is an image, not a board file")) << r.err;
  EXPECT_FALSE(Contains(r.err, "unknown key")) << r.err;
}

TEST(Words, ASaveToTheStandardOutputSaysSo) {
  CliBoard board(SampleImage("sample-7a10.rom"));
  const CliResult r = board.Run({"save", "-"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.size(), 131072u);
  EXPECT_TRUE(Contains(r.err, "The current ROM is saved to the standard output.\n")) << r.err;
  EXPECT_FALSE(Contains(r.err, "\"-\"")) << r.err;
}

TEST(Words, OneEntryIsAnEntry) {
  CliBoard board(SampleImage("sample-7a10.rom"));
  CliBoard::WriteFile(board.Path("image.rom"), SampleImage("sample-7a10.rom"));
  const CliResult r = board.Run({"tables", "image.rom"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The sample's memory reset block holds one entry.
  EXPECT_TRUE(Contains(r.out, "\nmemory reset block: 1 entry\n     0  ")) << r.out;
}

// No --sim and no adapter on the machine that runs the tests.
TEST(Words, TheLineAboutNoAdapterStandsOnlyBesideAFileShown) {
  CliBoard board(SampleImage("sample-7a10.rom"));
  CliBoard::WriteFile(board.Path("text.rom"), {'h', 'e', 'l', 'l', 'o', '\n'});
  CliBoard::WriteFile(board.Path("image.rom"), SampleImage("sample-7a10.rom"));
  const std::string line = "no adapter could be reached";
  for (const char* command : {"info", "tables"}) {
    const CliResult refused = board.Run({command, "text.rom"}, false);
    EXPECT_EQ(refused.status, 1) << command;
    EXPECT_FALSE(Contains(refused.err, line)) << command << ": " << refused.err;
    const CliResult shown = board.Run({command, "image.rom"}, false);
    EXPECT_EQ(shown.status, 0) << command << ": " << shown.err;
    EXPECT_TRUE(Contains(shown.err, line)) << command << ": " << shown.err;
  }
  const CliResult edit = board.Run({"edit", "text.rom", "out.rom"}, false);
  EXPECT_EQ(edit.status, 1);
  EXPECT_FALSE(Contains(edit.err, line)) << edit.err;
}

TEST(Words, TheMatchesColumnIsExplained) {
  CliBoard board(SampleImage("sample-7a10.rom"));
  const CliResult r = board.Run({"tables", "--help"}, false);
  EXPECT_TRUE(Contains(r.out, "The matches column counts")) << r.out;
}

// Library texts that read as noise on a terminal are said in vrxflash's
// words there; --json keeps the library's own.
TEST(Words, LibraryTextsOfNoUseToAPersonAreSaidPlainly) {
  CliBoard board(SampleImage("sample-7a10.rom"), "device_id 0x1234\n");
  std::vector<uint8_t> damaged = SampleImage("sample-7a10-v2.rom");
  damaged[0x60] ^= 1;  // its integrity record no longer matches
  board.WriteFile(board.Path("damaged.rom"), damaged);
  const struct {
    std::vector<std::string> args;
    bool sim;
    std::string plain, raw;
  } cases[] = {
      {{"detect"}, true, "This adapter is not one the configuration supports: no ASIC entry",
       "This utility does not support this graphic device.\nBIOS structure maybe slightly "
       "different."},
      {{"edit", "damaged.rom", "out.rom", "--part-number", "113-7A100-555"}, false,
       "The image has no integrity record, or its record does not match its bytes",
       "Checksum error!!!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0]);
    const CliResult r = board.Run(c.args, c.sim);
    EXPECT_NE(r.status, 0);
    EXPECT_TRUE(Contains(r.err, c.plain)) << r.err;
    EXPECT_FALSE(Contains(r.err, "slightly different")) << r.err;
    EXPECT_FALSE(Contains(r.err, "!!!")) << r.err;
    std::vector<std::string> json = c.args;
    json.push_back("--json");
    const CliResult j = board.Run(json, c.sim);
    EXPECT_TRUE(Contains(j.out, c.raw.substr(0, c.raw.find('\n')))) << j.out;
  }
}

}  // namespace
}  // namespace vrx::test
