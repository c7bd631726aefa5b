// Programming a new image end to end on each kind of simulated flash part,
// reading the ROM back from the board afterwards.
#include <gtest/gtest.h>

#include "flash_run.h"

namespace vrx::test {
namespace {

const std::string kOldText = "2025/01/01 OLD  ";
const std::string kNewText = "2026/02/01 NEW  ";

struct PartCase {
  const char* name;
  const char* board;
  bool parallel;
  bool byte_algorithm;  // progress follows the last byte programmed
  uint16_t rom_id;      // parallel parts: the ID the reply carries
};
void PrintTo(const PartCase& c, std::ostream* os) { *os << c.name; }

class ProgramsEachPart : public ::testing::TestWithParam<PartCase> {};

TEST_P(ProgramsEachPart, WritesVerifiesAndReportsRisingProgress) {
  const PartCase& p = GetParam();
  const auto old_image = TestImage(kOldText);
  const auto new_image = TestImage(kNewText);
  FlashOutcome out = RunFlash({p.board, old_image, new_image});
  ASSERT_TRUE(out.board_ok) << out.board_error;

  const std::string expected =
      p.parallel ? "49152 of 49152 bytes written.\nFlash ROM is locked.\nFlash ROM checksum OK.\n"
                   "49152 of 49152 bytes verified."
                 : "49152 of 49152 bytes written.\nFlash ROM is locked.\n"
                   "49152 of 49152 bytes verified.";
  EXPECT_EQ(out.status, 0) << out.message;
  EXPECT_EQ(out.message, expected);
  EXPECT_EQ(out.flash_result, 1);
  EXPECT_EQ(Difference(Head(out.rom, new_image.size()), new_image), "");
  EXPECT_EQ(out.rom_text_50, kNewText);
  EXPECT_EQ(out.rom_capacity, 0x20000u);
  if (p.parallel) {
    EXPECT_EQ(out.rom_id, p.rom_id);
  }

  ASSERT_FALSE(out.progress.empty());
  EXPECT_GT(out.progress.front(), 0);
  for (size_t i = 1; i < out.progress.size(); ++i)
    EXPECT_LT(out.progress[i - 1], out.progress[i]) << "at report " << i;

  // Every routine that completes ends at 100, once, even where the last
  // bytes needed no programming (the byte algorithm skips erased ones).
  EXPECT_EQ(out.progress.back(), 100);
}

INSTANTIATE_TEST_SUITE_P(
    Parts, ProgramsEachPart,
    ::testing::Values(PartCase{"St", kStBoard, false, false, 0},
                      PartCase{"Atmel", kAtmelBoard, false, false, 0},
                      PartCase{"Generic", kGenericBoard, false, false, 0},
                      // The other 128 KiB serial strap codes, each with a part
                      // of the family it names: the code alone picks the routine.
                      PartCase{"AtmelCode5", "rom_type 5\nflash atmel-at25f1024\n", false, false, 0},
                      PartCase{"StCode6", "rom_type 6\nflash st-m25p10\n", false, false, 0},
                      PartCase{"NexflashCode7",
                               "rom_type 7\nflash nexflash\nreg 0x1C4 0x00050000\n", false,
                               false, 0},
                      // The DataFlash answers its status at 0xD7, which its
                      // board keeps in the opcode register.
                      PartCase{"At45db011Code10",
                               "rom_type 10\nflash atmel-at45db011\nreg 0x1C4 0x00D70000\n", false,
                               false, 0},
                      PartCase{"BytePart", kBytePartBoard, true, true, 0xB5BF},
                      PartCase{"PagePart", kPagePartBoard, true, false, 0xD51F}),
    [](const auto& info) { return std::string(info.param.name); });

struct SameImageCase {
  const char* name;
  const char* board;
  const char* type_name;
};
void PrintTo(const SameImageCase& c, std::ostream* os) { *os << c.name; }

class RefusesTheImageTheRomHolds : public ::testing::TestWithParam<SameImageCase> {};

// A byte-program part would be chip-erased first: the refusal must come
// before anything touches the part.
TEST_P(RefusesTheImageTheRomHolds, WritesNothing) {
  const auto image = TestImage(kNewText);
  FlashOutcome out = RunFlash({GetParam().board, image, image});
  ASSERT_TRUE(out.board_ok) << out.board_error;
  EXPECT_EQ(out.status, 1);
  EXPECT_EQ(out.message, std::string("Flash type = ") + GetParam().type_name +
                             "\nRom already programmed.\nCan't re-program ROM with same image.");
  EXPECT_EQ(Difference(AsPart(out.rom), AsPart(image)), "");
  EXPECT_TRUE(out.progress.empty());
}

INSTANTIATE_TEST_SUITE_P(Parts, RefusesTheImageTheRomHolds,
                         ::testing::Values(SameImageCase{"St", kStBoard, "ST M25P10"},
                                           SameImageCase{"BytePart", kBytePartBoard, "Parallel"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LargeParallelImage, IsProgrammedWithoutValidationOrChecksumLine) {
  auto image = TestImage(kNewText, 0x10000);
  image[0x8000] ^= 0x5A;  // a sum that a small image would be refused for
  FlashOutcome out = RunFlash({kBytePartBoard, TestImage(kOldText), image});
  ASSERT_TRUE(out.board_ok) << out.board_error;
  EXPECT_EQ(out.status, 0) << out.message;
  EXPECT_EQ(out.message,
            "65536 of 65536 bytes written.\nFlash ROM is locked.\n65536 of 65536 bytes verified.");
  EXPECT_EQ(Difference(Head(out.rom, image.size()), image), "");
}

}  // namespace
}  // namespace vrx::test
