// A board whose ROM-type strap (or configuration line) names another size
// than the part it carries: the chip erase clears the whole part, so every
// byte past the image comes out of the flash as it went in, and flash,
// detect and a whole-part save say what they can tell of the part's size.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "core/text.h"
#include "flash_run.h"
#include "support/sim_fixture.h"

namespace vrx::test {
namespace {

struct Mismatch {
  const char* name;
  std::string board;
  std::string config;
  uint32_t part_size;        // what the simulated part really holds
  bool equal_halves;         // its upper half a copy of its lower one
  std::string flash_line;    // empty: the named size is the part's
  std::string detect_line;   // what detect, which only reads, can tell
  uint32_t saved_size;       // what the whole-part save reads
};
void PrintTo(const Mismatch& c, std::ostream* os) { *os << c.name; }

// The byte-program part listed at half its size: its chip erase clears all
// 128 KiB all the same.
const std::string kHalfListedConfig =
    "asic 7A10 FFF0 VRX7A1X FFFF 0 0\n"
    "rom B5BF SST39SF010A 10000 0\n";

const std::string kStSmallStrapLine =
    "Flash part size differs from the ROM type: it names 65536 bytes, the part holds 131072.";

const Mismatch kCases[] = {
    {"StStrap64KOnM25P10", "rom_type 12\nflash st-m25p10\n", kFlashConfig, 0x20000, false,
     kStSmallStrapLine, kStSmallStrapLine, 0x20000},
    {"BytePartListed64K", "rom_type 4\nflash sst39sf010a\n", kHalfListedConfig, 0x20000, false,
     "Flash part size differs from the configuration: it names 65536 bytes, the part holds "
     "131072.",
     "Flash part size differs from the configuration: it names 65536 bytes, the part holds "
     "131072.",
     0x20000},
    // Reading shows a repeat: a 64 KiB part, or one whose halves are equal.
    // Only the flash, which writes, can tell them apart.
    {"StStrap64KOnEqualHalves", "rom_type 12\nflash st-m25p10\n", kFlashConfig, 0x20000, true,
     kStSmallStrapLine, "", 0x10000},
    {"StStrap128KOnM25P05", "rom_type 11\nflash st-m25p05\n", kFlashConfig, 0x10000, false,
     "Flash part size differs from the ROM type: it names 131072 bytes, the part holds 65536.",
     "", 0x20000},
    // Matched, with equal halves: the same repeat, told apart by the ATMEL
    // routine's writes.
    {"AtmelEqualHalves", kAtmelBoard, kFlashConfig, 0x20000, true, "", "", 0x20000},
    // Matched: the 64 KiB part repeats in the window, and nothing past its
    // end is kept (it would land on the new image).
    {"StStrap64KOnM25P05", "rom_type 12\nflash st-m25p05\n", kFlashConfig, 0x10000, false, "", "",
     0x10000},
};

const std::string kOldText = "2025/01/01 OLD  ";
const std::string kNewText = "2026/02/01 NEW  ";
constexpr uint32_t kImageLength = 0xC000;

// The old image, then random bytes to the part's end (the last one not
// erased), or to its half's end and the half again.
std::vector<uint8_t> OldPart(const Mismatch& c) {
  const uint32_t random_end = c.equal_halves ? c.part_size / 2 : c.part_size;
  std::vector<uint8_t> part = TestImage(kOldText, kImageLength);
  part.resize(random_end);
  std::mt19937 random(c.part_size);
  for (uint32_t i = kImageLength; i < random_end; ++i) part[i] = static_cast<uint8_t>(random());
  part[random_end - 1] = 0x5A;
  if (c.equal_halves) part.insert(part.end(), part.begin(), part.end());
  return part;
}

// The part as the 128 KiB window shows it, cut to `size` bytes.
std::vector<uint8_t> WindowView(const std::vector<uint8_t>& part, uint32_t size) {
  std::vector<uint8_t> view(size);
  for (uint32_t i = 0; i < size; ++i) view[i] = part[i % part.size()];
  return view;
}

std::string Message(const DiagReply& reply) {
  return std::string(reply.message, strnlen(reply.message, sizeof reply.message));
}

// The part's own array, without the window's repeats of a smaller part.
std::vector<uint8_t> Cells(SimBoard& board, uint32_t part_size) {
  return Head(board.PartContents(), part_size);
}

void ExpectSizeLine(const std::string& message, const std::string& line) {
  if (line.empty()) {
    EXPECT_EQ(message.find("Flash part size differs"), std::string::npos) << message;
  } else {
    EXPECT_NE(message.find(line), std::string::npos) << message;
  }
}

class PartSizeMismatch : public ::testing::TestWithParam<Mismatch> {};

TEST_P(PartSizeMismatch, FlashKeepsEveryByteTheEraseClears) {
  const Mismatch& c = GetParam();
  const std::vector<uint8_t> old_part = OldPart(c);
  SimBoard board(SimBoardSetup{c.board, old_part, c.config});
  ASSERT_TRUE(board.ok()) << board.error();
  const std::vector<uint8_t> image = TestImage(kNewText, kImageLength);

  FlashOutcome out = RunFlashOn(board, image);
  EXPECT_EQ(out.status, 0) << out.message;
  EXPECT_NE(out.message.find("bytes verified."), std::string::npos) << out.message;
  ExpectSizeLine(out.message, c.flash_line);

  std::vector<uint8_t> expected = old_part;
  std::copy(image.begin(), image.end(), expected.begin());
  EXPECT_EQ(Difference(Cells(board, c.part_size), expected), "");
}

TEST_P(PartSizeMismatch, DetectSaysWhatTheWindowShows) {
  const Mismatch& c = GetParam();
  SimBoard board(SimBoardSetup{c.board, OldPart(c), c.config});
  ASSERT_TRUE(board.ok()) << board.error();
  auto request = NewRequest(1);
  auto reply = NewReply();
  EXPECT_EQ(board.Run(*request, *reply), 0) << Message(*reply);
  ExpectSizeLine(Message(*reply), c.detect_line);
}

TEST_P(PartSizeMismatch, WholePartSaveReadsWhatTheWindowShows) {
  const Mismatch& c = GetParam();
  const std::vector<uint8_t> old_part = OldPart(c);
  SimBoard board(SimBoardSetup{c.board, old_part, c.config});
  ASSERT_TRUE(board.ok()) << board.error();
  auto request = NewRequest(3);
  request->source = VRX_SAVE_WHOLE_PART;
  SetText(request->image_path, board.Path("saved.rom"));
  auto reply = NewReply();
  EXPECT_EQ(board.Run(*request, *reply), 0) << Message(*reply);
  const auto saved = board.ReadFile("saved.rom");
  ASSERT_TRUE(saved.has_value());
  EXPECT_EQ(Difference(*saved, WindowView(old_part, c.saved_size)), "");
}

INSTANTIATE_TEST_SUITE_P(Boards, PartSizeMismatch, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vrx::test
