// vrxflash on a file that holds a second image after its first (as
// multi-image ROMs do): edit, and flash with an edit option, change the
// first image alone and keep every byte after it, byte for byte.
#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "cli_run.h"
#include "support/multi_image.h"

namespace vrx::test {
namespace {

constexpr uint32_t kFirstLength = 49152;  // the sample image
constexpr uint32_t kPartSize = 0x20000;

// A 16 KiB second image with its own 55 AA header; `seed` makes it differ
// from any other.
std::vector<uint8_t> SecondImage(uint8_t seed) { return test::SecondImage(0x4000, seed); }

// Where a header word 28 edit of the sample image may change it: the date
// text at 0x50, the mirror of the word at 0x74, the word itself in the
// BIOS header (0x200 + 28) and the integrity record at 0x480.
bool EditMayWrite(size_t at) {
  return (at >= 0x50 && at < 0x60) || at == 0x74 || at == 0x75 || at == 0x21C || at == 0x21D ||
         (at >= 0x480 && at < 0x4C0);
}

// Empty when `edited` is `original` with header word 28 set to 0x1111, a
// new date and record and nothing else changed; else what is wrong.
std::string Word28EditOf(const std::vector<uint8_t>& edited, const std::vector<uint8_t>& original) {
  if (edited.size() != original.size()) return "size " + std::to_string(edited.size());
  for (size_t at = 0; at < edited.size(); ++at)
    if (edited[at] != original[at] && !EditMayWrite(at)) return "changed at " + std::to_string(at);
  if ((edited[0x21C] | edited[0x21D] << 8) != 0x1111) return "word 28 not set";
  if ((edited[0x74] | edited[0x75] << 8) != 0x1111) return "mirror of word 28 not set";
  if (std::accumulate(edited.begin(), edited.end(), 0u) % 256 != 0) return "sum not 0 mod 256";
  return "";
}

TEST(VrxflashSecondImage, EditKeepsTheSecondImage) {
  const std::vector<uint8_t> first = SampleImage("sample-7a10-v2.rom");
  ASSERT_EQ(first.size(), kFirstLength);
  const std::vector<uint8_t> second = SecondImage(1);
  CliBoard board(SampleImage("sample-7a10.rom"));
  CliBoard::WriteFile(board.Path("multi.rom"), Joined(first, second));
  // Through the library on the adapter, and without one (the page's code).
  for (const bool sim : {true, false}) {
    SCOPED_TRACE(sim ? "with the adapter" : "without an adapter");
    const std::string out = sim ? "sim.rom" : "offline.rom";
    const CliResult r = board.Run({"edit", "multi.rom", out, "--header-word-28", "0x1111"}, sim);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<uint8_t> edited = CliBoard::ReadFile(board.Path(out));
    ASSERT_EQ(edited.size(), first.size() + second.size());
    EXPECT_EQ(Word28EditOf(Slice(edited, 0, kFirstLength), first), "");
    EXPECT_EQ(Slice(edited, kFirstLength, second.size()), second);
  }
}

// The part held another second image: the flash must leave the file's in
// its place, not keep the old one.
TEST(VrxflashSecondImage, FlashWithAnEditProgramsTheSecondImage) {
  const std::vector<uint8_t> first = SampleImage("sample-7a10-v2.rom");
  const std::vector<uint8_t> second = SecondImage(2);
  CliBoard board(Joined(SampleImage("sample-7a10.rom"), SecondImage(3)));
  CliBoard::WriteFile(board.Path("multi.rom"), Joined(first, second));
  const CliResult r = board.Run(
      {"flash", "--yes", "--no-backup", "--header-word-28", "0x1111", "multi.rom"});
  ASSERT_EQ(r.status, 0) << r.err << r.out;
  const std::vector<uint8_t> rom = board.Rom();
  ASSERT_EQ(rom.size(), kPartSize);
  EXPECT_EQ(Word28EditOf(Slice(rom, 0, kFirstLength), first), "");
  EXPECT_EQ(Slice(rom, kFirstLength, second.size()), second);
  EXPECT_EQ(Slice(rom, kFirstLength + second.size(), kPartSize),
            std::vector<uint8_t>(kPartSize - kFirstLength - second.size(), 0xFF));
  // The file itself is not changed.
  EXPECT_EQ(CliBoard::ReadFile(board.Path("multi.rom")), Joined(first, second));
}

}  // namespace
}  // namespace vrx::test
