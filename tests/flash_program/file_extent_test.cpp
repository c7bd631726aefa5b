// Files whose extent does not fit: one that ends before its own image (a
// cut copy) and one longer than the part. Neither is written, whatever the
// part holds.
#include <gtest/gtest.h>

#include "flash_run.h"
#include "support/sim_fixture.h"

namespace vrx::test {
namespace {

const std::string kOldText = "2025/01/01 OLD  ";
const std::string kNewText = "2026/02/01 NEW  ";
const char* kSmallStBoard = "rom_type 12\nflash st-m25p05\n";

struct ExtentCase {
  const char* name;
  const char* board;
  // The file: an image of this length with this text, cut or padded with
  // data to this size (built when the case runs: some are 16 MiB).
  const std::string* text;
  uint32_t image_length;
  size_t file_size;
  // The expected text; a "%s" in it stands for the image path.
  std::string message;
};
void PrintTo(const ExtentCase& c, std::ostream* os) { *os << c.name; }

// An image followed by data up to `size` bytes.
std::vector<uint8_t> Padded(std::vector<uint8_t> image, size_t size) {
  image.resize(size, 0x6B);
  return image;
}

std::string CutText(size_t file_bytes, uint32_t image_length) {
  return "\"%s\" ends after " + std::to_string(file_bytes) + " bytes, before the end of its image (" +
         std::to_string(image_length) +
         " bytes): the file is cut short and is not a whole image.\nNothing was written.";
}

class FileExtent : public ::testing::TestWithParam<ExtentCase> {};

TEST_P(FileExtent, IsRefusedWithTheRomUntouched) {
  const ExtentCase& c = GetParam();
  const auto rom = TestImage(kOldText);
  FlashOutcome out = RunFlash({c.board, rom, Padded(TestImage(*c.text, c.image_length), c.file_size)});
  ASSERT_TRUE(out.board_ok) << out.board_error;
  EXPECT_EQ(out.status, 1);
  std::string expected = c.message;
  if (auto at = expected.find("%s"); at != std::string::npos)
    expected.replace(at, 2, out.image_path);
  EXPECT_EQ(out.message, expected);
  EXPECT_EQ(Difference(AsPart(out.rom), AsPart(rom)), "");
  EXPECT_TRUE(out.progress.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FileExtent,
    ::testing::Values(
        // A cut of the image the part holds is no more "already programmed"
        // than a cut of another one.
        ExtentCase{"CutOfTheRomsImageSerial", kStBoard, &kOldText, 0xC000, 20000,
                   CutText(20000, 0xC000)},
        ExtentCase{"CutOfTheRomsImageParallel", kBytePartBoard, &kOldText, 0xC000, 20000,
                   CutText(20000, 0xC000)},
        ExtentCase{"CutImageGeneric", kGenericBoard, &kNewText, 0xC000, 0xBFFF,
                   CutText(0xBFFF, 0xC000)},
        // The header says 0x10200: one byte past 64 KiB is still a cut.
        ExtentCase{"CutLargeImageSerial", kStBoard, &kNewText, 0x10200, 0x10001,
                   CutText(0x10001, 0x10200)},
        ExtentCase{"CutLargeImagePagePart", kPagePartBoard,
                   &kNewText, 0x10200, 0x10001, CutText(0x10001, 0x10200)},
        ExtentCase{"OneByteOverTheSerialPart", kStBoard, &kNewText, 0xC000, 0x20001,
                   "File too large."},
        ExtentCase{"OneByteOverTheSmallSerialPart", kSmallStBoard,
                   &kNewText, 0xC000, 0x10001, "File too large."},
        ExtentCase{"OneByteOverTheBytePart", kBytePartBoard, &kNewText, 0xC000, 0x20001,
                   "File too large."},
        ExtentCase{"OneByteOverThePagePart", kPagePartBoard, &kNewText, 0xC000, 0x20001,
                   "File too large."},
        ExtentCase{"SixteenMiBSerial", kAtmelBoard, &kNewText, 0xC000, 16 << 20,
                   "File too large."},
        ExtentCase{"SixteenMiBParallel", kBytePartBoard, &kNewText, 0xC000, 16 << 20,
                   "File too large."}),
    [](const auto& info) { return std::string(info.param.name); });

// A file exactly the size of the small part is the part, not too large.
TEST(FileExtent, AsLargeAsThePartIsWritten) {
  const auto file = Padded(TestImage(kNewText), 0x10000);
  FlashOutcome out = RunFlash({kSmallStBoard, TestImage(kOldText), file});
  ASSERT_TRUE(out.board_ok) << out.board_error;
  EXPECT_EQ(out.status, 0) << out.message;
  EXPECT_EQ(Difference(Head(out.rom, 0x10000), file), "");
}

}  // namespace
}  // namespace vrx::test
