// A file larger than the flash part (a network card's option ROM, a dump
// of a larger device) is inspected as any other file, with or without an
// adapter; only the commands that put it on the part or compare it with
// the part refuse it, and nothing over 16 MiB is read at all.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "cli_run.h"
#include "support/multi_image.h"

namespace vrx::test {
namespace {

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The sample's 48 KiB image, then a second image header, padded to `size`.
std::vector<uint8_t> LongOptionRom(std::size_t size) {
  return vrx::test::LongOptionRom(SampleImage("sample-7a10.rom"), size);
}

TEST(LargeFile, InspectedWithAndWithoutAnAdapterButNeverProgrammed) {
  const std::vector<uint8_t> rom = SampleImage("sample-7a10.rom");
  CliBoard board(rom);
  CliBoard::WriteFile(board.Path("nic.rom"), LongOptionRom(244 * 1024));
  for (bool sim : {true, false}) {
    for (const char* command : {"info", "tables", "map"}) {
      const CliResult r = board.Run({command, "nic.rom"}, sim);
      EXPECT_EQ(r.status, 0) << command << " sim " << sim << ": " << r.err;
      EXPECT_FALSE(Contains(r.err, "cannot read")) << r.err;
    }
    const CliResult info = board.Run({"info", "nic.rom"}, sim);
    EXPECT_TRUE(Contains(info.out, "49152 bytes")) << info.out;
  }
  const std::string part_words =
      "vrxflash: cannot read nic.rom: it holds 249856 bytes, more than the largest flash part "
      "(131072 bytes)";
  const CliResult flash = board.Run({"flash", "-y", "--no-backup", "nic.rom"});
  EXPECT_NE(flash.status, 0);
  EXPECT_TRUE(Contains(flash.err, part_words)) << flash.err;
  const CliResult verify = board.Run({"verify", "nic.rom"});
  EXPECT_NE(verify.status, 0);
  EXPECT_TRUE(Contains(verify.err, part_words)) << verify.err;
  EXPECT_EQ(board.Rom(), rom);  // nothing reached the part
}

TEST(LargeFile, OverSixteenMegabytesIsRefusedByEveryFileCommand) {
  CliBoard board(SampleImage("sample-7a10.rom"));
  CliBoard::WriteFile(board.Path("huge.rom"), LongOptionRom(17u << 20));
  const std::string words =
      "vrxflash: cannot read huge.rom: it holds 17825792 bytes, more than the largest expansion "
      "ROM a PCI device can decode (16777216 bytes)";
  for (std::vector<std::string> args :
       {std::vector<std::string>{"info", "huge.rom"}, {"tables", "huge.rom"}, {"map", "huge.rom"},
        {"edit", "huge.rom", "out.rom"}}) {
    const CliResult r = board.Run(args);
    EXPECT_EQ(r.status, 1) << args[0];
    EXPECT_TRUE(Contains(r.err, words)) << args[0] << ": " << r.err;
  }
}

// The first image is edited; every byte after it, past the part's size too,
// is copied as it is, whether the adapter's library or vrxflash's own code
// makes the edit. A clock edit, which needs the adapter's PLL, is refused.
TEST(LargeFile, AnEditChangesTheFirstImageAndKeepsTheRest) {
  CliBoard board(SampleImage("sample-7a10.rom"));
  const std::vector<uint8_t> source = LongOptionRom(244 * 1024);
  CliBoard::WriteFile(board.Path("nic.rom"), source);
  for (bool sim : {true, false}) {
    const std::string out = sim ? "sim.rom" : "alone.rom";
    const CliResult r = board.Run({"edit", "--part-number", "113-7A100-555", "nic.rom", out}, sim);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Contains(r.err, "no adapter could be reached"), !sim) << r.err;
    const std::vector<uint8_t> edited = CliBoard::ReadFile(board.Path(out));
    ASSERT_EQ(edited.size(), source.size());
    EXPECT_TRUE(std::equal(edited.begin() + 49152, edited.end(), source.begin() + 49152));
    EXPECT_NE(std::string(edited.begin(), edited.begin() + 49152).find("113-7A100-555"),
              std::string::npos);
    unsigned sum = 0;
    for (std::size_t i = 0; i < 49152; ++i) sum += edited[i];
    EXPECT_EQ(sum % 256, 0u);
  }
  const CliResult clock = board.Run({"edit", "--memory-clock", "200", "nic.rom", "clock.rom"});
  EXPECT_EQ(clock.status, 1);
  EXPECT_TRUE(Contains(clock.err, "a clock edit is made only in a file the flash part can hold"))
      << clock.err;
  EXPECT_FALSE(std::filesystem::exists(board.Path("clock.rom")));
}

}  // namespace
}  // namespace vrx::test
