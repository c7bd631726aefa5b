// The part is flashed as a whole: whatever it held past the new image
// comes out of the flash as it went in, wherever those bytes end, and a
// file that holds more than its first image is written whole.
#include <gtest/gtest.h>

#include <algorithm>

#include "flash_run.h"
#include "support/sim_fixture.h"

namespace vrx::test {
namespace {

const std::string kOldText = "2025/01/01 OLD  ";
const std::string kNewText = "2026/02/01 NEW  ";
constexpr uint32_t kPartSize = 0x20000;

struct PartKind {
  const char* name;
  std::string board;
};
void PrintTo(const PartKind& c, std::ostream* os) { *os << c.name; }

const std::string kSwappedBytePart = "rom_type 4\nwiring swapped\nflash sst39sf010a\n";
const std::string kSwappedPagePart = "rom_type 4\nwiring swapped\nflash at29c010a\n";

const PartKind kEveryKind[] = {
    {"St", kStBoard},
    {"Atmel", kAtmelBoard},
    {"Generic", kGenericBoard},
    {"BytePart", kBytePartBoard},
    {"PagePart", kPagePartBoard},
    {"BytePartSwapped", kSwappedBytePart},
    {"PagePartSwapped", kSwappedPagePart},
};

// Data unlike any image, none of it erased at its last byte.
void FillData(std::vector<uint8_t>& part, uint32_t from, uint32_t to, uint32_t seed) {
  for (uint32_t i = from; i < to; ++i) part[i] = static_cast<uint8_t>(i * 7 + (i >> 8) + seed);
  if (to > from) part[to - 1] = 0x5A;
}

std::vector<uint8_t> WithImage(std::vector<uint8_t> part, const std::vector<uint8_t>& image) {
  std::copy(image.begin(), image.end(), part.begin());
  return part;
}

class TailSweep : public ::testing::TestWithParam<PartKind> {};

const uint32_t kLengths[] = {0xC000u, 0x10200u};

// Where the data after the image ends: past a byte, at a page's edge, at
// the part's last bytes.
std::vector<uint32_t> SweepEnds(uint32_t length) {
  return {length + 1,     length + 0x10,  length + 0x7F,  length + 0x80,  length + 0x81,
          length + 0xFF,  length + 0x100, length + 0x101, length + 0x110, length + 0x1001,
          0x1FFFEu,       0x1FFFFu,       kPartSize};
}

// The old part holds its image and, right after it, data that ends at one
// offset of the sweep.
TEST_P(TailSweep, KeepsEveryByteAfterTheImage) {
  for (uint32_t length : kLengths) {
    const auto old_image = TestImage(kOldText, length);
    const auto new_image = TestImage(kNewText, length);
    for (uint32_t end : SweepEnds(length)) {
      SCOPED_TRACE("image " + std::to_string(length) + ", data to " + std::to_string(end));
      std::vector<uint8_t> rom = AsPart(old_image);
      FillData(rom, length, end, 0);
      FlashOutcome out = RunFlash({GetParam().board, rom, new_image});
      ASSERT_TRUE(out.board_ok) << out.board_error;
      EXPECT_EQ(out.status, 0) << out.message;
      EXPECT_EQ(Difference(AsPart(out.rom), WithImage(rom, new_image)), "") << out.message;
    }
  }
}

// The file holds data after its image that ends at one offset of the
// sweep, and the part is erased after its old image: the file's last bytes
// land in a page of their own.
TEST_P(TailSweep, WritesEveryByteOfTheFile) {
  for (uint32_t length : kLengths) {
    const auto old_image = TestImage(kOldText, length);
    for (uint32_t end : SweepEnds(length)) {
      SCOPED_TRACE("image " + std::to_string(length) + ", file to " + std::to_string(end));
      std::vector<uint8_t> file = TestImage(kNewText, length);
      file.resize(end);
      FillData(file, length, end, 2);
      FlashOutcome out = RunFlash({GetParam().board, old_image, file});
      ASSERT_TRUE(out.board_ok) << out.board_error;
      EXPECT_EQ(out.status, 0) << out.message;
      EXPECT_EQ(Difference(AsPart(out.rom), AsPart(file)), "") << out.message;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Parts, TailSweep, ::testing::ValuesIn(kEveryKind),
                         [](const auto& info) { return std::string(info.param.name); });

class WholeFile : public ::testing::TestWithParam<PartKind> {};

// A backup of the whole part, flashed over a part that holds other data
// everywhere: the part ends byte for byte as the file, its erased stretches
// included.
TEST_P(WholeFile, MakesThePartTheFile) {
  std::vector<uint8_t> rom = AsPart(TestImage(kOldText));
  FillData(rom, 0xC000, kPartSize, 3);
  std::vector<uint8_t> backup = AsPart(TestImage(kNewText));
  FillData(backup, 0xC000, 0x11000, 9);  // 0x11000..0x1F000 stays erased
  FillData(backup, 0x1F000, kPartSize, 11);
  FlashOutcome out = RunFlash({GetParam().board, rom, backup});
  ASSERT_TRUE(out.board_ok) << out.board_error;
  EXPECT_EQ(out.status, 0) << out.message;
  EXPECT_EQ(Difference(AsPart(out.rom), backup), "");
  EXPECT_NE(out.message.find("49152 of 49152 bytes written.\n"
                             "81920 bytes after the image written from the file and verified.\n"
                             "Flash ROM is locked.\n"),
            std::string::npos)
      << out.message;
  EXPECT_NE(out.message.find("49152 of 49152 bytes verified."), std::string::npos) << out.message;
}

// A file that holds the first image, a second one and a stretch of data
// ending inside a page: the part holds the file, then what it held before.
TEST_P(WholeFile, KeepsThePartPastTheFilesEnd) {
  std::vector<uint8_t> rom = AsPart(TestImage(kOldText));
  FillData(rom, 0xC000, kPartSize, 5);
  std::vector<uint8_t> file = TestImage(kNewText);
  const auto second = TestImage("2026/02/01 EFI  ", 0x4000);
  file.insert(file.end(), second.begin(), second.end());
  file.resize(0x10123, 0x3C);
  FlashOutcome out = RunFlash({GetParam().board, rom, file});
  ASSERT_TRUE(out.board_ok) << out.board_error;
  EXPECT_EQ(out.status, 0) << out.message;
  std::vector<uint8_t> expected = rom;
  std::copy(file.begin(), file.end(), expected.begin());
  EXPECT_EQ(Difference(AsPart(out.rom), expected), "");
  EXPECT_NE(out.message.find("\n16675 bytes after the image written from the file and verified.\n"),
            std::string::npos)
      << out.message;
}

// A file that holds no more than the part already has is nothing to do;
// one that differs from the part only past its image is something to do.
TEST_P(WholeFile, IsComparedWholeBeforeItIsWritten) {
  std::vector<uint8_t> rom = AsPart(TestImage(kOldText));
  FillData(rom, 0xC000, 0xD000, 1);
  FlashOutcome same = RunFlash({GetParam().board, rom, Head(rom, 0xD000)});
  ASSERT_TRUE(same.board_ok) << same.board_error;
  EXPECT_EQ(same.status, 1);
  EXPECT_NE(same.message.find("Rom already programmed."), std::string::npos) << same.message;

  std::vector<uint8_t> other = Head(rom, 0xD000);
  other[0xCFFF] ^= 0x01;
  FlashOutcome changed = RunFlash({GetParam().board, rom, other});
  EXPECT_EQ(changed.status, 0) << changed.message;
  EXPECT_EQ(Difference(AsPart(changed.rom), AsPart(other)), "");
}

INSTANTIATE_TEST_SUITE_P(Parts, WholeFile, ::testing::ValuesIn(kEveryKind),
                         [](const auto& info) { return std::string(info.param.name); });

class UnlockedPart : public ::testing::TestWithParam<PartKind> {};

// The protection test writes the start of a part that takes plain writes;
// putting the part back must bring back the bytes after the image too,
// with the page they end in whole. The serial lock test writes 48 KiB
// whatever the image's length, so after a 32 KiB image on a part erased
// past it, the erased bytes up to 48 KiB must be erased again.
TEST_P(UnlockedPart, GetsItsBytesAfterTheImageBack) {
  for (uint32_t length : {0xC000u, 0x8000u}) {
    SCOPED_TRACE(length);
    std::vector<uint8_t> rom = AsPart(TestImage(kOldText, length));
    if (length == 0xC000) FillData(rom, 0xC000, 0xC081, 4);
    const auto image = TestImage(kNewText, length);
    FlashOutcome out = RunFlash({GetParam().board + "fault ignore-protect\n", rom, image});
    ASSERT_TRUE(out.board_ok) << out.board_error;
    EXPECT_EQ(out.status, 1);
    EXPECT_EQ(out.flash_result, 0);
    EXPECT_EQ(Difference(AsPart(out.rom), WithImage(rom, image)), "") << out.message;
    EXPECT_NE(out.message.find(kHoldsNew), std::string::npos) << out.message;
  }
}

INSTANTIATE_TEST_SUITE_P(Parts, UnlockedPart,
                         ::testing::Values(PartKind{"St", kStBoard},
                                           PartKind{"Generic", kGenericBoard},
                                           PartKind{"PagePart", kPagePartBoard}),
                         [](const auto& info) { return std::string(info.param.name); });

// A byte past the image that changes after its page was written (the
// part's last program disturbs it) fails the flash, whether the part kept
// it or the file brought it. The page-write part compares each page as it
// writes it: the check of the whole part at the end catches the change.
// The serial routine compares its pages once all are written: the page
// reads back wrong, is written again and does not take the byte back, and
// the routine gives up at it.
// The image is 48 KiB and the data after it ends at 0xC110: the ST part
// erases (operation 1) and programs 387 pages (2 to 388); the page-write
// part writes the 387 pages of a file that long (1 to 387), but only the
// image's 384 of a part that keeps the data, which it never erased. The
// first changed byte is the sixth after the image.
struct DisturbCase {
  const char* name;
  std::string board;
  uint32_t last_program;
  bool from_file;
  const char* text;
};
void PrintTo(const DisturbCase& c, std::ostream* os) { *os << c.name; }

class LateChange : public ::testing::TestWithParam<DisturbCase> {};

TEST_P(LateChange, OfAByteAfterTheImageFailsTheFlash) {
  const DisturbCase& c = GetParam();
  const auto new_image = TestImage(kNewText);
  std::vector<uint8_t> rom = AsPart(TestImage(kOldText));
  std::vector<uint8_t> file = new_image;
  if (c.from_file) {
    file = WithImage(std::vector<uint8_t>(0xC110, 0), new_image);
    FillData(file, 0xC000, 0xC110, 0);
  } else {
    FillData(rom, 0xC000, 0xC110, 0);
  }
  ASSERT_EQ((c.from_file ? file : rom)[0xC005] & 1, 1) << "the disturb must change the byte";
  const std::string fault = "fault disturb 0xC005 " + std::to_string(c.last_program) + "\n";
  FlashOutcome out = RunFlash({c.board + fault, rom, file});
  ASSERT_TRUE(out.board_ok) << out.board_error;
  EXPECT_EQ(out.status, 1) << out.message;
  EXPECT_TRUE(out.message.starts_with(std::string(c.text) +
                                      "\nThe part holds neither the new image nor its old "
                                      "contents (the first 49157 of 131072 bytes"))
      << out.message;
}

INSTANTIATE_TEST_SUITE_P(
    Parts, LateChange,
    ::testing::Values(
        DisturbCase{"StKept", kStBoard, 388, false, "Error: write error at 49157"},
        DisturbCase{"StFromFile", kStBoard, 388, true, "Error: write error at 49157"},
        DisturbCase{"PagePartKept", kPagePartBoard, 384, false,
                    "Verify Error: 5 of 272 bytes after the image kept."},
        DisturbCase{"PagePartFromFile", kPagePartBoard, 387, true,
                    "Verify Error: 5 of 272 bytes after the image written from the file "
                    "verified."}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vrx::test
