#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "builders/integrity_stamp.h"
#include "core/context.h"
#include "core/text.h"
#include "image/integrity.h"
#include "support/fake_platform.h"

namespace vrx {
namespace {

using test::ClearRecord;
using test::FormatHash;
using test::FormatSum;
using test::MinimalImage;
using test::RecordOffset;
using test::StampIntegrityRecord;
using test::TuneRebuildSum;

constexpr char kStamp[] = "2026/12/22 18:05";

uint32_t Dword(const std::vector<uint8_t>& v, uint32_t at) {
  return v[at] | v[at + 1] << 8 | v[at + 2] << 16 | static_cast<uint32_t>(v[at + 3]) << 24;
}

class IntegrityTest : public ::testing::Test {
 protected:
  IntegrityTest() {
    platform.local_time.tm_year = 2026 - 1900;
    platform.local_time.tm_mon = 11;
    platform.local_time.tm_mday = 22;
    platform.local_time.tm_hour = 18;
    platform.local_time.tm_min = 5;
    std::strcpy(message, "untouched");
  }

  std::optional<uint16_t> Update(const std::vector<uint8_t>& unedited, std::vector<uint8_t>& edited,
                                 uint32_t length) {
    return UpdateIntegrityRecord(ctx, unedited.data(), edited.data(), length, message);
  }

  test::FakePlatform platform;
  Context ctx{platform};
  char message[1024];
};

TEST(HashStep, RotatesLeftThenMixesInTheByte) {
  struct Case { uint32_t h; uint8_t b; uint32_t expected; };
  for (const Case& c : {Case{0x80000000u, 0x01, 0x00000000u}, Case{0x00000001u, 0xFF, 0x000000FDu},
                        Case{0x12345678u, 0x00, 0x2468ACF0u}, Case{0, 0x5A, 0x5A}}) {
    EXPECT_EQ(HashStep(c.h, c.b), c.expected) << std::hex << c.h << " " << int(c.b);
  }
}

TEST_F(IntegrityTest, RebuildsTheRecordOfAnEditedImage) {
  const uint32_t length = 0x8000;
  std::vector<uint8_t> unedited = MinimalImage(length);
  ASSERT_TRUE(StampIntegrityRecord(unedited, length));
  std::vector<uint8_t> edited = unedited;
  edited[0x300] ^= 0x5A;  // the edit
  const uint32_t record = RecordOffset(unedited);

  const std::optional<uint16_t> result = Update(unedited, edited, length);

  const uint16_t sum = FormatSum(edited.data(), length);
  EXPECT_EQ(result, sum);
  EXPECT_EQ(sum & 0xFF, 0);
  EXPECT_EQ(edited[record + 9], sum >> 8);
  EXPECT_EQ(edited[record + 41], sum >> 8);
  EXPECT_EQ(0, std::memcmp(&edited[0x50], kStamp, 16));

  // The hash is the one of the image with the record cleared (and dated).
  std::vector<uint8_t> cleared = edited;
  ClearRecord(cleared, record);
  const uint32_t hash = FormatHash(cleared.data(), length);
  EXPECT_EQ(Dword(edited, record), hash);
  EXPECT_EQ(Dword(edited, record + 32), hash);
  // ...and, the copies cancelling each other, of the finished image too.
  EXPECT_EQ(FormatHash(edited.data(), length), hash);

  const std::string expected =
      Printf("\nChecksum:\t0x%04X             0x%04X             0x%04X", sum, sum & 0xFF00,
             sum & 0xFF00) +
      Printf("\nFileCRC:\t\t0x%08X    0x%08X    0x%08X\n", hash, hash, hash);
  EXPECT_EQ(std::string(message), expected);

  // The rebuilt image is itself intact: a second edit goes through.
  std::vector<uint8_t> again = edited;
  EXPECT_TRUE(Update(edited, again, length).has_value());
}

TEST_F(IntegrityTest, AcceptsAnOriginalMatchingEitherCopy) {
  // Record beyond the covered length, so its copies can be set freely.
  const uint32_t length = 0x1000;
  std::vector<uint8_t> unedited = MinimalImage(length, 0x2000);
  const uint32_t record = 0x2000;
  const uint16_t sum_low = FormatSum(unedited.data(), length) & 0xFF;
  unedited[0x400] = static_cast<uint8_t>(unedited[0x400] - sum_low);  // sum to a multiple of 256
  const uint16_t sum = FormatSum(unedited.data(), length);
  const uint32_t hash = FormatHash(unedited.data(), length);
  ASSERT_EQ(sum & 0xFF, 0);
  unedited[record + 9] = static_cast<uint8_t>((sum >> 8) + 1);  // copy 1 wrong
  unedited[record + 41] = static_cast<uint8_t>(sum >> 8);       // copy 2 right
  for (int i = 0; i < 4; ++i) {
    unedited[record + i] = static_cast<uint8_t>(hash >> (8 * i));        // copy 1 right
    unedited[record + 32 + i] = static_cast<uint8_t>(~hash >> (8 * i));  // copy 2 wrong
  }
  std::vector<uint8_t> edited = unedited;

  Update(unedited, edited, length);

  // Accepted: the rebuild ran (the report was written and the copy dated).
  EXPECT_EQ(std::string(message).rfind("\nChecksum:\t0x", 0), 0u);
  EXPECT_EQ(0, std::memcmp(&edited[0x50], kStamp, 16));
}

TEST_F(IntegrityTest, RefusesADamagedOriginalWithoutTouchingAnything) {
  const uint32_t length = 0x4000;
  std::vector<uint8_t> unedited = MinimalImage(length);
  ASSERT_TRUE(StampIntegrityRecord(unedited, length));
  unedited[0x1234] ^= 0x01;
  std::vector<uint8_t> edited = unedited;
  edited[0x300] = 0x11;
  const std::vector<uint8_t> before = edited;

  EXPECT_EQ(Update(unedited, edited, length), std::nullopt);
  EXPECT_EQ(edited, before);
  EXPECT_STREQ(message, "untouched");
}

TEST_F(IntegrityTest, RefusesALengthBeyondTheBuffer) {
  std::vector<uint8_t> unedited = MinimalImage(0x4000);
  ASSERT_TRUE(StampIntegrityRecord(unedited, 0x4000));
  std::vector<uint8_t> edited = unedited;
  EXPECT_EQ(Update(unedited, edited, 0x20001), std::nullopt);
  EXPECT_EQ(edited, unedited);
}

// An intact image whose rebuilt record starts from the sum `start` (see
// TuneRebuildSum). The unedited image's own date bytes are free, so the
// last one is tried until the test's own stamp gives it a record.
std::vector<uint8_t> SealedImageWhoseRebuildStartsAt(uint16_t start, uint32_t length) {
  std::vector<uint8_t> image = MinimalImage(length);
  TuneRebuildSum(image, length, kStamp, start, 0x1000, 0x3C00);
  for (uint8_t last = 0; !StampIntegrityRecord(image, length); ++last) image[0x5F] = last;
  return image;
}

uint16_t Word(const std::vector<uint8_t>& v, uint32_t at) {
  return static_cast<uint16_t>(v[at] | v[at + 1] << 8);
}

// The 256 starting sums 0xFF00..0xFFFF. An odd one gets the parity bytes (+3)
// first; from 0xFF02 up the only balancing sum byte is 0, so the rebuilt
// image sums to 0, and such an edit must still be saved. At exactly 0xFF00
// no sum byte balances with the fillers intact: the record then gives up
// their first two bytes (4 x 0xFF), and the sum 0xFB04 balances with 0xFD.
// Past the wrap (0xFFFD, 0xFFFF) the sums 0 and 2 seal with 0x01.
TEST_F(IntegrityTest, EditsAroundARebuiltSumOfZeroKeepARecordThatVerifies) {
  const uint32_t length = 0x8000;
  for (uint32_t start = 0xFF00; start <= 0xFFFF; ++start) {
    SCOPED_TRACE(Printf("starting sum 0x%04X", start));
    const uint16_t even = static_cast<uint16_t>(start & 1 ? start + 3 : start);
    const bool at_ff00 = even == 0xFF00;
    const uint16_t expected_sum = at_ff00 ? 0xFD00 : even >= 0xFF02 ? 0x0000 : 0x0100;

    std::vector<uint8_t> unedited = SealedImageWhoseRebuildStartsAt(static_cast<uint16_t>(start), length);
    std::vector<uint8_t> edited = unedited;
    const uint32_t record = RecordOffset(unedited);

    const std::optional<uint16_t> result = Update(unedited, edited, length);

    if (!result) {
      ADD_FAILURE() << "refused";
      continue;
    }
    EXPECT_EQ(*result, expected_sum);
    EXPECT_EQ(FormatSum(edited.data(), length), expected_sum);
    EXPECT_EQ(edited[record + 9], expected_sum >> 8);
    EXPECT_EQ(edited[record + 41], expected_sum >> 8);
    EXPECT_EQ(edited[record + 8], edited[record + 40]);
    const uint32_t hash = FormatHash(edited.data(), length);
    EXPECT_EQ(Dword(edited, record), hash);
    EXPECT_EQ(Dword(edited, record + 32), hash);
    EXPECT_EQ(Word(edited, record + 4), at_ff00 ? 0x0000 : 0xFFFF);
    EXPECT_EQ(Word(edited, record + 36), at_ff00 ? 0x0000 : 0xFFFF);
    EXPECT_EQ(edited[record + 10], start & 1 ? 1 : 0);
    EXPECT_EQ(edited[record + 11], start & 1 ? 2 : 0);
  }
}

TEST(PutImage, WritesLittleEndianAndRefusesTheBufferEnd) {
  std::vector<uint8_t> image(kRomImageSize, 0);
  EXPECT_TRUE(PutImageDword(image.data(), 0x10, 0x11223344));
  EXPECT_EQ(image[0x10], 0x44);
  EXPECT_EQ(image[0x13], 0x11);
  EXPECT_TRUE(PutImageWord(image.data(), kRomImageSize - 2, 0xBEEF));
  EXPECT_EQ(image[kRomImageSize - 2], 0xEF);
  EXPECT_FALSE(PutImageWord(image.data(), kRomImageSize - 1, 0xBEEF));
  EXPECT_FALSE(PutImageDword(image.data(), kRomImageSize - 3, 1));
  EXPECT_FALSE(PutImageByte(image.data(), kRomImageSize, 1));
  EXPECT_EQ(image[kRomImageSize - 1], 0xBE);
}

}  // namespace
}  // namespace vrx
