// Images and boards the flash request refuses: each refusal leaves the ROM
// exactly as it was and reports no progress.
#include <gtest/gtest.h>

#include <functional>

#include "flash_run.h"
#include "support/sim_fixture.h"

namespace vrx::test {
namespace {

const std::string kOldText = "2025/01/01 OLD  ";
const std::string kNewText = "2026/02/01 NEW  ";

std::vector<uint8_t> Damaged(std::vector<uint8_t> image, size_t offset, uint8_t value) {
  image[offset] = value;
  return image;
}

struct RefusalCase {
  const char* name;
  const char* board;
  std::vector<uint8_t> file;
  bool write_file;
  std::string config;
  // The expected text; a "%s" in it stands for the image path.
  std::string message;
};
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

std::string WithPath(const std::string& text, const std::string& path) {
  std::string out = text;
  if (auto at = out.find("%s"); at != std::string::npos) out.replace(at, 2, path);
  return out;
}

class RefusesBeforeProgramming : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(RefusesBeforeProgramming, WithItsTextAndTheRomUntouched) {
  const RefusalCase& c = GetParam();
  const auto rom = TestImage(kOldText);
  FlashOutcome out = RunFlash({c.board, rom, c.file, c.config, c.write_file});
  ASSERT_TRUE(out.board_ok) << out.board_error;
  EXPECT_EQ(out.status, 1);
  EXPECT_EQ(out.message, WithPath(c.message, out.image_path));
  EXPECT_EQ(Difference(AsPart(out.rom), AsPart(rom)), "");
  EXPECT_TRUE(out.progress.empty());
}

const std::string kMismatch =
    "\"%s\" \nASIC DeviceID does not match with ImageFile's DeviceID!\n"
    "Invalid BIOS image, can't flash ROM!";

// The byte-program part is entered as a 32 KiB part, or not at all.
const std::string kSmallPartConfig =
    "asic 7A10 FFF0 VRX7A1X FFFF 0 0\nrom B5BF SST39SF010A 8000 0\n";
const std::string kOtherPartConfig =
    "asic 7A10 FFF0 VRX7A1X FFFF 0 0\nrom C1DA W29EE011 20000 128\n";
const std::string kParallelOnlyConfig =
    "asic 7A10 FFF0 VRX7A1X FFFF 0 0\nrom B5BF SST39SF010A 20000 0\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusesBeforeProgramming,
    ::testing::Values(
        RefusalCase{"MissingFile", kBytePartBoard, {}, false, kFlashConfig,
                    "\"%s\" File open error."},
        RefusalCase{"EmptyFileParallel", kBytePartBoard, {}, true, kFlashConfig,
                    "File read error."},
        RefusalCase{"EmptyFileSerial", kStBoard, {}, true, kFlashConfig, "Zero byte read."},
        RefusalCase{"OtherDeviceParallel", kBytePartBoard, TestImage(kNewText, 0xC000, 0x7A20),
                    true, kFlashConfig, kMismatch},
        RefusalCase{"OtherDeviceSerial", kStBoard, TestImage(kNewText, 0xC000, 0x7B10), true,
                    kFlashConfig, kMismatch},
        RefusalCase{"No55AA", kBytePartBoard, Damaged(TestImage(kNewText), 1, 0xAB), true,
                    kFlashConfig, "55AA not found in rom file.\n"},
        RefusalCase{"LengthByteZero", kBytePartBoard, Damaged(TestImage(kNewText), 2, 0), true,
                    kFlashConfig, "Length in ROM header = 0 in rom file.\n"},
        RefusalCase{"BadChecksum", kBytePartBoard, Damaged(TestImage(kNewText), 0x2000, 0x11),
                    true, kFlashConfig, "Rom file data checksum error.\n"},
        RefusalCase{"FileTooLarge", kBytePartBoard, TestImage(kNewText), true, kSmallPartConfig,
                    "File too large."},
        RefusalCase{"FlashTypeUnknown", kBytePartBoard, TestImage(kNewText), true,
                    kOtherPartConfig, "Flash type unknown."},
        // A serial part boots what it holds: an image that would not run, or
        // that would wrap around inside the part, is never written.
        RefusalCase{"SerialNo55AA", kStBoard, Damaged(TestImage(kNewText), 1, 0xAB), true,
                    kFlashConfig, "55AA not found in rom file.\n"},
        RefusalCase{"SerialLengthByteZero", kStBoard, Damaged(TestImage(kNewText), 2, 0), true,
                    kFlashConfig, "Length in ROM header = 0 in rom file.\n"},
        RefusalCase{"SerialBadChecksum", kStBoard, Damaged(TestImage(kNewText), 0x2000, 0x11),
                    true, kFlashConfig, "Rom file data checksum error.\n"},
        RefusalCase{"SerialFileTooLarge", "rom_type 12\nflash st-m25p05\n",
                    TestImage(kNewText, 0x18000), true, kFlashConfig, "File too large."},
        // A large image does not make an unknown part known, nor a small one big.
        RefusalCase{"LargeImageUnknownPart", kBytePartBoard, TestImage(kNewText, 0x18000), true,
                    kOtherPartConfig, "Flash type unknown."},
        RefusalCase{"LargeImageSmallPart", kBytePartBoard, TestImage(kNewText, 0x18000), true,
                    kSmallPartConfig, "File too large."},
        RefusalCase{"NoSerialAsicEntry", kStBoard, TestImage(kNewText), true,
                    kParallelOnlyConfig,
                    "No ASIC entry in \"VRXVBIOS.CFG\" matches this adapter."}),
    [](const auto& info) { return std::string(info.param.name); });

// The entry's mask is 0xFFF0: bits 0..3 of the image's device ID do not
// matter, bit 5 does, and an accepted image does not open the door for the
// next one.
TEST(DeviceCheck, IgnoresBitsOutsideTheMaskAndIsDecidedOnEveryCall) {
  const auto rom = TestImage(kOldText);
  SimBoard board(SimBoardSetup{kStBoard, rom, std::string(kFlashConfig)});
  ASSERT_TRUE(board.ok()) << board.error();

  const auto accepted = TestImage(kNewText, 0xC000, 0x7A1F);
  FlashOutcome first = RunFlashOn(board, accepted);
  EXPECT_EQ(first.status, 0) << first.message;
  EXPECT_EQ(Difference(Head(first.rom, accepted.size()), accepted), "");

  FlashOutcome second = RunFlashOn(board, TestImage("2027/03/03 NEXT ", 0xC000, 0x7A30));
  EXPECT_EQ(second.status, 1);
  EXPECT_EQ(second.message, WithPath(kMismatch, second.image_path));
  EXPECT_EQ(Difference(Head(second.rom, accepted.size()), accepted), "");
}

}  // namespace
}  // namespace vrx::test
