// The BIOS information parser against images written by the test builder.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "builders/image_builder.h"
#include "core/text.h"
#include "image/bios_info.h"
#include "support/fake_platform.h"

namespace vrx {
namespace {

using test::ImageBuilder;
using test::ImageRecipe;

class ParseBiosInfoTest : public ::testing::Test {
 protected:
  // Parses a copy of the builder's 128 KiB buffer into a cleared record.
  int16_t Parse(const ImageBuilder& image) {
    buffer_ = image.Buffer();
    info_ = BiosInfo{};
    return ParseBiosInfo(ctx_, buffer_.data(), info_).status;
  }

  test::FakePlatform platform_;
  Context ctx_{platform_};
  std::vector<uint8_t> buffer_;
  BiosInfo info_;
};

uint16_t Sum16(const std::vector<uint8_t>& bytes, uint32_t length) {
  // The sum is kept in 32 bits and cut at the end. Even 0x20000 bytes of 0xFF add up to only
  // 0x1FE0000, so it cannot overflow.
  uint32_t sum = 0;
  for (uint32_t i = 0; i < length; ++i) sum += bytes[i];
  return static_cast<uint16_t>(sum);
}

TEST_F(ParseBiosInfoTest, ReadsBackEveryFieldTheBuilderWrote) {
  ImageRecipe recipe;
  recipe.length = 0x8000;
  recipe.device_id = 0x7A13;
  recipe.pcir_offset = 0x0120;
  recipe.header_offset = 0x01A0;
  recipe.header_bytes = {0x11, 0x22, 0x33, 0x44};
  recipe.header_word_28 = 0xBEEF;
  recipe.header_word_30 = 0x0102;
  recipe.text_50 = "2026/02/03 04:05";
  // The part number is the 13 characters starting at "113-", so the final 2 of "-102" and the rest
  // of the text are dropped.
  recipe.part_number_text = "P/N 113-7A1300-102 rev B";
  // "N4" selects family 2 and "DDS1" the memory type checked below.
  recipe.config_text = "VRX7A13 N4 DDS1 64M";
  recipe.memory_clock = 16600;
  recipe.engine_clock = 18300;
  recipe.tv->standard = 0x15;
  recipe.multimedia = {0x00, 0x0A, 0xFF, 0x7B};
  ImageBuilder image(recipe);
  image.SetByte(0x7FFF, 0x5A);  // something for the checksum beyond the zeros

  ASSERT_EQ(Parse(image), 0);
  EXPECT_STREQ(info_.text_50, "2026/02/03 04:05");
  EXPECT_STREQ(info_.part_number, "113-7A1300-10");
  EXPECT_EQ(info_.image_length, 0x8000u);
  EXPECT_EQ(info_.checksum16, Sum16(image.Buffer(), 0x8000));
  EXPECT_EQ(std::vector<uint8_t>(info_.header_bytes, info_.header_bytes + 4),
            (std::vector<uint8_t>{0x11, 0x22, 0x33, 0x44}));
  EXPECT_EQ(info_.pcir_vendor_id, 0x1E5A);
  EXPECT_EQ(info_.pcir_device_id, 0x7A13);
  EXPECT_EQ(info_.header_word_28, 0xBEEF);
  EXPECT_EQ(info_.header_word_30, 0x0102);
  EXPECT_STREQ(info_.memory_type, "DDR SGRAM with DLLs");
  EXPECT_EQ(info_.memory_clock, 16600.0f);
  EXPECT_EQ(info_.engine_clock, 18300.0f);
  EXPECT_EQ(info_.tv_standard, 0x15);
  // Each byte becomes two lower-case hex digits and a blank, including a blank after the last one.
  EXPECT_STREQ(info_.multimedia_bytes, "00 0a ff 7b ");
  EXPECT_STREQ(info_.config_text, "VRX7A13 N4 DDS1 64M");
  // Family flags are numbered from 1. Checking the whole range shows that no second flag was set.
  for (int f = 1; f <= kChipFamilies; ++f) EXPECT_EQ(info_.family_flags[f], f == 2 ? 1u : 0u) << f;

  // Parsing also leaves the table offsets in the context, outside the record.
  EXPECT_EQ(ctx_.image_offsets.pcir_offset, 0x0120u);
  EXPECT_EQ(ctx_.image_offsets.bios_header_offset, 0x01A0u);
  EXPECT_EQ(ctx_.image_offsets.clock_table_offset, recipe.clock_table_offset);

  // The reply block carries the same values.
  DiagImageInfo block{};
  FillImageInfo(info_, block);
  EXPECT_STREQ(block.text_50, "2026/02/03 04:05");
  EXPECT_STREQ(block.part_number, "113-7A1300-10");
  EXPECT_STREQ(block.memory_type, "DDR SGRAM with DLLs");
  EXPECT_EQ(block.checksum16, Sum16(image.Buffer(), 0x8000));
  EXPECT_EQ(block.image_length, 0x8000u);
  EXPECT_EQ(block.header_bytes[3], 0x44);
  EXPECT_EQ(block.pcir_vendor_id, 0x1E5A);
  EXPECT_EQ(block.pcir_device_id, 0x7A13);
  EXPECT_EQ(block.header_word_28, 0xBEEF);
  EXPECT_EQ(block.header_word_30, 0x0102);
  EXPECT_EQ(block.memory_clock, 16600.0f);
  EXPECT_EQ(block.engine_clock, 18300.0f);
}

struct ConfigCase {
  const char* config;
  int family;               // 0: no flag set
  const char* memory_type;  // "" : none found
};
// Makes a failing case show its config text instead of a dump of the struct's bytes.
void PrintTo(const ConfigCase& c, std::ostream* os) { *os << '"' << c.config << '"'; }

class ConfigTextTest : public ParseBiosInfoTest,
                       public ::testing::WithParamInterface<ConfigCase> {};

// Family and memory type are searched for separately: "LM SGS1 N7" has no family code but still
// yields a memory type.
TEST_P(ConfigTextTest, FamilyAndMemoryTypeFromFirstCodeFound) {
  ImageRecipe recipe;
  recipe.config_text = GetParam().config;
  ASSERT_EQ(Parse(ImageBuilder(recipe)), 0);
  for (int f = 1; f <= kChipFamilies; ++f)
    EXPECT_EQ(info_.family_flags[f], f == GetParam().family ? 1u : 0u) << "family " << f;
  EXPECT_STREQ(info_.memory_type, GetParam().memory_type);
}

// Codes need no separators around them: "aLM2" matches inside a word, and "ZQ7DSDS1" holds a
// family code directly followed by a memory code. "N7 " with its blank is family 6 while "N7+" is
// family 7.
INSTANTIATE_TEST_SUITE_P(
    Codes, ConfigTextTest,
    ::testing::Values(
        ConfigCase{"N4 xx DDS1", 2, "DDR SGRAM with DLLs"},
        // The earliest position wins over the order of the code lists.
        ConfigCase{"Q5 ZQ4A SGS2 SDS1", 3, "SDR SGRAM 2:1"},
        ConfigCase{"xxB9 T3 DGN1", 9, "DDR SGRAM w/o DLLs"},
        // The trailing blank belongs to the code: "N7" at the end is no code.
        ConfigCase{"LM SGS1 N7", 0, "SDR SGRAM 1:1"},
        ConfigCase{"N7+ DGD1", 7, "DDR SGRAM with DLLs"},
        ConfigCase{"N7 SDS2", 6, "SDR SGRAM 2:1"},
        ConfigCase{"LUMEN", 1, ""},
        ConfigCase{"aLM2", 1, ""},
        ConfigCase{"ZQ6C", 4, ""},
        ConfigCase{"ZQ7DSDS1", 5, "SDR SGRAM 1:1"},
        ConfigCase{"WK7F", 7, ""},
        ConfigCase{"WK6E", 6, ""},
        ConfigCase{"E4 ", 2, ""},
        // A code right after a character that may start one but does not.
        ConfigCase{"NN4 SSDS1", 2, "SDR SGRAM 1:1"},
        // Codes are case-sensitive; a code cut by the terminator does not count.
        ConfigCase{"n4 dds1 DDS", 0, ""},
        ConfigCase{"", 0, ""}));

struct PartNumberCase {
  const char* text;
  // At most 13 characters, or "n/a" when neither prefix occurs.
  const char* part_number;
};
void PrintTo(const PartNumberCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class PartNumberTest : public ParseBiosInfoTest,
                       public ::testing::WithParamInterface<PartNumberCase> {};

TEST_P(PartNumberTest, ThirteenCharactersFromTheFirstPrefix) {
  ImageRecipe recipe;
  recipe.part_number_text = GetParam().text;
  ASSERT_EQ(Parse(ImageBuilder(recipe)), 0);
  EXPECT_STREQ(info_.part_number, GetParam().part_number);
}

// In the first case the four characters of "113-" leave room for nine more, so the text is cut
// after I.
INSTANTIATE_TEST_SUITE_P(
    Prefixes, PartNumberTest,
    ::testing::Values(PartNumberCase{"113-ABCDEFGHIJKLMN", "113-ABCDEFGHI"},
                      PartNumberCase{"xx 133-7A1000-105 yy", "133-7A1000-10"},
                      // "113-" is searched first even when "133-" comes earlier.
                      PartNumberCase{"133-AAAAAAAAA 113-BBBBBBBBB", "113-BBBBBBBBB"},
                      PartNumberCase{"13-3 11-3 none", "n/a"},
                      PartNumberCase{"", "n/a"},
                      // A number cut by the terminator keeps what is there.
                      PartNumberCase{"PN 113-12", "113-12"}));

TEST_F(ParseBiosInfoTest, ZeroBytesInTheTextAt0x50AddNothing) {
  ImageBuilder image;
  // These 16 bytes fill 0x50 to 0x5F. The four zeros are skipped rather than ending the text, so
  // the 12 letters close up.
  image.PlaceBlob(0x50, {'A', 0, 'B', 'C', 0, 0, 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 0});
  image.SetByte(0x60, 'Z');  // the 17th byte is not part of it
  ASSERT_EQ(Parse(image), 0);
  EXPECT_STREQ(info_.text_50, "ABCDEFGHIJKL");
}

TEST_F(ParseBiosInfoTest, LengthByteZeroGivesNoLengthAndNoSum) {
  ImageBuilder image;
  // Byte 2 of a PC option ROM holds its length in 512-byte units. Zero is not an error to the
  // parser: it still returns 0, with an empty range to sum.
  image.SetByte(0x02, 0);
  ASSERT_EQ(Parse(image), 0);
  EXPECT_EQ(info_.image_length, 0u);
  EXPECT_EQ(info_.checksum16, 0);
}

TEST_F(ParseBiosInfoTest, ChecksumCoversTheLengthByteTimes512AndWrapsAt16Bits) {
  ImageRecipe recipe;
  recipe.length = 0x1FE00;  // 255 units: the largest image
  ImageBuilder image(recipe);
  std::vector<uint8_t> ff(0x1000, 0xFF);
  // Fills 0x1000 to 0x1EFFF. These bytes alone add 0x1E000 * 0xFF, far more than 16 bits hold, so
  // the sum must wrap.
  for (uint32_t at = 0x1000; at < 0x1F000; at += 0x1000) image.PlaceBlob(at, ff);
  ASSERT_EQ(Parse(image), 0);
  EXPECT_EQ(info_.image_length, 0x1FE00u);
  EXPECT_EQ(info_.checksum16, Sum16(image.Buffer(), 0x1FE00));
  // The 0xFF bytes after the image would change the sum if they were counted.
  EXPECT_NE(info_.checksum16, Sum16(image.Buffer(), 0x20000));
}

TEST_F(ParseBiosInfoTest, NoMultimediaTableLeavesTheFieldAlone) {
  ImageRecipe recipe;
  recipe.multimedia.clear();
  ImageBuilder image(recipe);
  buffer_ = image.Buffer();
  SetText(info_.multimedia_bytes, "kept");
  ASSERT_EQ(ParseBiosInfo(ctx_, buffer_.data(), info_).status, 0);
  EXPECT_STREQ(info_.multimedia_bytes, "kept");
}

TEST_F(ParseBiosInfoTest, WithoutTheFirstSignatureByteNothingIsTouched) {
  ImageBuilder image;
  image.SetByte(0, 0x54);
  buffer_ = image.Buffer();
  SetText(info_.part_number, "earlier");
  info_.pcir_device_id = 0x1234;
  ctx_.image_offsets.bios_header_offset = 0x4321;
  EXPECT_EQ(ParseBiosInfo(ctx_, buffer_.data(), info_).status, 1);
  EXPECT_STREQ(info_.part_number, "earlier");
  EXPECT_EQ(info_.pcir_device_id, 0x1234);
  EXPECT_EQ(ctx_.image_offsets.bios_header_offset, 0x4321u);
}

TEST_F(ParseBiosInfoTest, OnlyTheFirstSignatureByteIsChecked) {
  ImageBuilder image;
  // An image is accepted without the 0xAA that normally follows 0x55, so a return of 0 does not
  // prove a complete signature.
  image.SetByte(1, 0x00);
  EXPECT_EQ(Parse(image), 0);
}

TEST_F(ParseBiosInfoTest, FamilyFlagsOfAnEarlierImageStayWhenTheCallerDoesNotClear) {
  buffer_ = ImageBuilder().Buffer();  // family 2
  info_.family_flags[6] = 1;
  ASSERT_EQ(ParseBiosInfo(ctx_, buffer_.data(), info_).status, 0);
  EXPECT_EQ(info_.family_flags[2], 1u);
  EXPECT_EQ(info_.family_flags[6], 1u);
}

// Offsets at the top of the 16-bit range, past a short image: every read
// lands in the erased rest of the buffer, the texts run into the buffer's
// end, and the longest multimedia dump still fits its field.
TEST_F(ParseBiosInfoTest, PointersPastTheImageReadTheErasedBuffer) {
  ImageRecipe recipe;
  // The image ends at 0x4000, far below the 0xFFFF the pointers are set to.
  recipe.length = 0x4000;
  recipe.tv.reset();
  recipe.multimedia.clear();
  ImageBuilder image(recipe);
  for (uint32_t word : {test::header::kPartNumber, test::header::kConfigText,
                        test::header::kClockTable, test::header::kTvTable,
                        test::header::kMultimedia})
    image.SetHeaderWord(word, 0xFFFF);
  image.SetWord(0x18, 0xFFFF);  // the PCI data structure too

  ASSERT_EQ(Parse(image), 0);
  EXPECT_EQ(info_.pcir_vendor_id, 0xFFFF);
  EXPECT_EQ(info_.pcir_device_id, 0xFFFF);
  // Erased flash reads as 0xFF bytes, so a 16-bit clock comes out as 0xFFFF = 65535.
  EXPECT_EQ(info_.memory_clock, 65535.0f);
  EXPECT_EQ(info_.engine_clock, 65535.0f);
  EXPECT_EQ(info_.tv_standard, 0xFF);
  EXPECT_STREQ(info_.part_number, "n/a");
  // The erased bytes hold no terminator, so the copy stops at the size of the field, less one for
  // its own terminator.
  EXPECT_EQ(std::strlen(info_.config_text), sizeof info_.config_text - 1);
  EXPECT_EQ(info_.config_text[0], '\xFF');
  std::string dump;
  // 255 entries of three characters make 765, the most a one-byte count can ask for.
  for (int i = 0; i < 255; ++i) dump += "ff ";
  EXPECT_EQ(std::string(info_.multimedia_bytes), dump);
}

TEST_F(ParseBiosInfoTest, HeaderAtTheTopOfTheRangeKeepsReadsInsideTheBuffer) {
  ImageBuilder image;
  // The word at 0x48 points to the BIOS header. From 0xFFFF the header's fields lie beyond the
  // 16-bit range but still inside the 128 KiB buffer, provided the addition is not cut to 16 bits.
  image.SetWord(0x48, 0xFFFF);
  ASSERT_EQ(Parse(image), 0);
  EXPECT_EQ(ctx_.image_offsets.bios_header_offset, 0xFFFFu);
  // Read from the erased bytes around the header, so this offset is 0xFFFF as well and is followed
  // in turn.
  EXPECT_EQ(ctx_.image_offsets.clock_table_offset, 0xFFFFu);
  EXPECT_EQ(info_.header_word_28, 0xFFFF);
}

}  // namespace
}  // namespace vrx
