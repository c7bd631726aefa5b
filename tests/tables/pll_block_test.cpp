#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "builders/table_builder.h"
#include "core/init_table_set.h"
#include "platform/platform.h"
#include "support/fake_platform.h"
#include "tables/pll_block.h"

namespace vrx {
namespace {

using test::Bytes;
using test::PllBlock;
using test::PllMaskedWrite;
using test::PllStep;
using test::PllWrite;
using test::ResetEntry;
using test::ResetWait;

constexpr int32_t kBlockAt = 0x3000;

// std::copy does no bounds check, so `at` plus the block's size must not exceed kRomImageSize.
std::vector<uint8_t> ImageWith(const Bytes& block, uint32_t at = kBlockAt) {
  std::vector<uint8_t> image(kRomImageSize, 0xFF);
  std::copy(block.begin(), block.end(), image.begin() + at);
  return image;
}

class PllBlockTest : public ::testing::Test {
 protected:
  // Must stay declared before ctx: members are constructed in declaration order, and ctx is built
  // from this object.
  test::FakePlatform platform;
  Context ctx{platform};
};

TEST_F(PllBlockTest, FindPllValueCombinesByteMasksOverThePlainWrite) {
  const auto image = ImageWith(PllBlock({PllStep(1), PllWrite(0x0A, 0x00001234), PllStep(3),
                                         PllMaskedWrite(0x0A, 1, 0x00, 0x56),
                                         PllWrite(0x12, 0x99999999)}));
  TableSearchResult r;
  // The masked write changes lane 1 of 0x00001234: (0x12 AND 0x00) OR 0x56 = 0x56, which gives
  // 0x00005634. Both entries count, while table_value keeps the plain write's value.
  EXPECT_EQ(FindPllValue(ctx, image.data(), kBlockAt, 0x0A, r), 2);
  EXPECT_EQ(r.found_count, 2);
  EXPECT_EQ(r.table_value, 0x00001234u);
  EXPECT_EQ(r.combined_value, 0x00005634u);
  EXPECT_EQ(r.lane, 1u);
  EXPECT_EQ(r.and_mask, 0x00u);
  EXPECT_EQ(r.or_mask, 0x56u);
  // Outside edit pass 1 the merge fields stay as the caller left them.
  EXPECT_EQ(r.new_value, 0u);
  EXPECT_EQ(r.merged_value, 0u);
}

TEST_F(PllBlockTest, FindPllValueLaterPlainWriteOverwritesTheCombinedValue) {
  const auto image = ImageWith(PllBlock({PllMaskedWrite(0x0C, 0, 0xF0, 0x05),
                                         PllWrite(0x0C, 0x00000100)}));
  TableSearchResult r;
  EXPECT_EQ(FindPllValue(ctx, image.data(), kBlockAt, 0x0C, r), 2);
  EXPECT_EQ(r.combined_value, 0x00000100u);
}

TEST_F(PllBlockTest, FindPllValueWithoutMatchesCountsZero) {
  struct Case {
    const char* name;
    Bytes block;
    uint32_t index;
  } cases[] = {
      {"steps only", PllBlock({PllStep(1), PllStep(2), PllStep(5)}), 0x0A},
      {"unwatched index", PllBlock({PllWrite(0x02, 7), PllMaskedWrite(0x02, 0, 1, 2)}), 0x02},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto image = ImageWith(c.block);
    TableSearchResult r;
    // The odd start value shows that a scan without matches still stores its count of 0. Index
    // 0x02 has real writes in the second case, but the search does not handle that index.
    r.found_count = -7;
    EXPECT_EQ(FindPllValue(ctx, image.data(), kBlockAt, c.index, r), 0);
    EXPECT_EQ(r.found_count, 0);
    EXPECT_EQ(r.table_value | r.combined_value | r.and_mask | r.or_mask | r.lane, 0u);
  }
  TableSearchResult r;
  r.found_count = -7;
  // With an absent block found_count is not even reset. The temporary image lives until the end of
  // this full expression, which covers the call.
  EXPECT_EQ(FindPllValue(ctx, ImageWith({}).data(), InitTableSet::kAbsent, 0x0A, r), 0);
  EXPECT_EQ(r.found_count, -7);
}

TEST_F(PllBlockTest, FindPllValueInEditPassOneMergesTheChangedBytes) {
  ctx.pll_edit_pass = 1;
  const auto image =
      ImageWith(PllBlock({PllWrite(0x0E, 0x00001100), PllMaskedWrite(0x0E, 1, 0x00, 0x22)}));
  TableSearchResult r;
  r.merged_value = 0xAABBCCDD;
  // Value minus combined is 0x1100 - 0x2200 = 0xFFFFEF00. That is negative, and inverted it is
  // 0x000010FF, so lane 0 counts as changed although both values hold 0x00 there.
  EXPECT_EQ(FindPllValue(ctx, image.data(), kBlockAt, 0x0E, r), 2);
  // combined 0x2200 differs from the table value 0x1100 in lanes 0 and 1, so
  // those lanes come from the table value, the others from merged_value.
  EXPECT_EQ(r.new_value, 0xAABB1100u);
  EXPECT_EQ(r.merged_value, 0xAABB1100u);
}

TEST_F(PllBlockTest, FindPllValueStopsAtTheBuffersEnd) {
  // A plain write of 0x0A ending on the last byte, no terminator; then one cut short.
  const uint32_t at = kRomImageSize - 5;
  const auto image = ImageWith(PllWrite(0x0A, 0x01020304), at);
  TableSearchResult r;
  // A plain write takes five bytes, the index and a little-endian value, so this one just fits and
  // counts.
  EXPECT_EQ(FindPllValue(ctx, image.data(), static_cast<int32_t>(at), 0x0A, r), 1);
  EXPECT_EQ(r.table_value, 0x01020304u);

  const auto cut = ImageWith(Bytes{0x0A, 0x04, 0x03}, kRomImageSize - 3);
  TableSearchResult r2;
  EXPECT_EQ(FindPllValue(ctx, cut.data(), static_cast<int32_t>(kRomImageSize - 3), 0x0A, r2), 0);
}

TEST(PllMerge, MergeChangedBytes) {
  // Lanes that differ come from value, the rest from previous. Row four: 0x5600 - 0x1200 = 0x4400,
  // so lane 1 alone changes. Last row: 0x1200 - 0x5600 = 0xFFFFBC00, inverted 0x000043FF, so lanes
  // 0 and 1 both change; a plain negation would give 0x4400 and leave lane 0 at 0x44.
  struct Case {
    uint32_t previous, value, combined, lane, and_byte, expected;
  } cases[] = {
      // No change: with an AND byte, exactly lane `lane` comes from value.
      {0x11223344, 0xAABBCCDD, 0xAABBCCDD, 2, 0x0F, 0x11BB3344},
      {0x11223344, 0xAABBCCDD, 0xAABBCCDD, 0, 0x01, 0x112233DD},
      // No change and no AND byte: all of previous.
      {0x11223344, 0xAABBCCDD, 0xAABBCCDD, 2, 0x00, 0x11223344},
      // One lane differs.
      {0x11223344, 0x00005600, 0x00001200, 0, 0x00, 0x11225644},
      // A negative difference is inverted before the lanes are looked at.
      {0x11223344, 0x00001200, 0x00005600, 0, 0x00, 0x11221200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.value << " " << c.combined);
    EXPECT_EQ(MergeChangedBytes(c.previous, c.value, c.combined, c.lane, c.and_byte), c.expected);
  }
}

TEST(PllMerge, ApplyByteMaskTouchesOneLane) {
  // The lane's byte becomes (byte AND first mask) OR second mask: 0x44 gives 0x40, then 0x41.
  EXPECT_EQ(ApplyByteMask(0x11223344, 0, 0xF0, 0x01), 0x11223341u);
  EXPECT_EQ(ApplyByteMask(0x11223344, 3, 0x0F, 0xA0), 0xA1223344u);
  EXPECT_EQ(ApplyByteMask(0x11223344, 7, 0x00, 0xFF), 0x11223344u);  // no such lane
}

// --- ReplacePllValue ----------------------------------------------------------

struct DividerCase {
  uint32_t index;
  bool from_saved;    // the condition is on saved_pll_values, not on table_value
  uint32_t expected;  // the write's value 0x11223344 after the edit
};

class ReplacePllPassTwo : public ::testing::TestWithParam<DividerCase> {};

TEST_P(ReplacePllPassTwo, SetsTheDividerLanesOfItsIndex) {
  const DividerCase& c = GetParam();
  test::FakePlatform platform;
  Context ctx(platform);
  ctx.pll_edit_pass = 2;
  // Distinct bytes 0xD0 to 0xD6 show which divider byte went into which lane: 0x11D4D144 means
  // byte 4 in lane 2 and byte 1 in lane 1.
  for (int i = 0; i < 7; ++i) ctx.pll_divider_bytes[i] = static_cast<uint8_t>(0xD0 + i);
  const uint32_t v = 0x11223344;
  const uint8_t idx = static_cast<uint8_t>(c.index);
  TableSearchResult r;
  // For these indexes table_value gets a value that no write in the block holds, so an edit that
  // compared with it would leave the write unchanged and fail the test.
  if (c.from_saved) {
    ctx.bios_info.saved_pll_values[c.index] = v;
    r.table_value = 0x5A5A5A5A;
  } else {
    r.table_value = v;
  }
  auto image = ImageWith(PllBlock({PllStep(2), PllMaskedWrite(idx, 2, 0x0F, 0x30),
                                   PllWrite(idx, v), PllWrite(idx, 0x01010101)}));
  ReplacePllValue(ctx, image.data(), kBlockAt, c.index, r);

  EXPECT_EQ(image, ImageWith(PllBlock({PllStep(2), PllMaskedWrite(idx, 2, 0x0F, 0x30),
                                       PllWrite(idx, c.expected), PllWrite(idx, 0x01010101)})));
  // The masked write keeps its bytes in the image, but passing it leaves its lane and masks in the
  // result.
  EXPECT_EQ(r.lane, 2u);
  EXPECT_EQ(r.and_mask, 0x0Fu);
  EXPECT_EQ(r.or_mask, 0x30u);
}

// Index 0x12 puts divider byte 2 into both lanes 0 and 1. Indexes 0x01 and 0x25 take no divider
// byte, so their write stays as it was even in pass 2.
INSTANTIATE_TEST_SUITE_P(Indices, ReplacePllPassTwo,
                         ::testing::Values(DividerCase{0x0A, false, 0x11D4D144},
                                           DividerCase{0x0C, false, 0x1122D344},
                                           DividerCase{0x0D, false, 0x112233D5},
                                           DividerCase{0x0E, false, 0x1122D044},
                                           DividerCase{0x12, true, 0x1122D2D2},
                                           DividerCase{0x15, true, 0xD6223344},
                                           DividerCase{0x01, false, 0x11223344},
                                           DividerCase{0x25, false, 0x11223344}));

TEST_F(PllBlockTest, ReplacePllPassTwoSkipsZeroDividerBytes) {
  ctx.pll_edit_pass = 2;
  ctx.pll_divider_bytes[4] = 0xD4;  // lane 2 of index 0x0A; lane 1's byte stays 0
  TableSearchResult r;
  r.table_value = 0x11223344;
  auto image = ImageWith(PllBlock({PllWrite(0x0A, 0x11223344)}));
  ReplacePllValue(ctx, image.data(), kBlockAt, 0x0A, r);
  EXPECT_EQ(image, ImageWith(PllBlock({PllWrite(0x0A, 0x11D43344)})));
}

TEST_F(PllBlockTest, ReplacePllPassOneWritesTheNewValueOverTheTableValue) {
  struct Case {
    const char* name;
    // Acts as a switch: when it is zero nothing is written, even though new_value is set.
    uint32_t merged;
    uint32_t expected_first;
  } cases[] = {
      {"merged", 0x00000001, 0xBEEF0001},
      {"nothing merged", 0x00000000, 0x00001234},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ctx.pll_edit_pass = 1;
    TableSearchResult r;
    r.table_value = 0x00001234;
    r.new_value = 0xBEEF0001;
    r.merged_value = c.merged;
    // Index and old value must both match. The second entry has the right index with another
    // value, the third the right value under another index, and both must survive.
    auto image = ImageWith(PllBlock({PllWrite(0x10, 0x00001234), PllWrite(0x10, 0x00005678),
                                     PllWrite(0x11, 0x00001234)}));
    ReplacePllValue(ctx, image.data(), kBlockAt, 0x10, r);
    EXPECT_EQ(image, ImageWith(PllBlock({PllWrite(0x10, c.expected_first),
                                         PllWrite(0x10, 0x00005678),
                                         PllWrite(0x11, 0x00001234)})));
  }
}

// --- ReadMemoryResetBlock -------------------------------------------------------

TEST(MemoryResetBlock, CollectsEntriesSkippingWaits) {
  // 0x0F is a one-byte wait. Other entries are a mask byte and a 16-bit value, low byte first, so
  // 0x07 0x34 0x12 gives mask 0x07 and value 0x1234. 0xFF ends the block.
  const auto image = ImageWith(Bytes{0x0F, 0x07, 0x34, 0x12, 0x0F, 0x30, 0x01, 0x00, 0xFF,
                                     0x05, 0x55, 0x55});
  TableSearchResult r;
  EXPECT_EQ(ReadMemoryResetBlock(image.data(), kBlockAt, r), 0);
  EXPECT_EQ(r.init_complete_masks[0], 0x07);
  EXPECT_EQ(r.mode_register_values[0], 0x1234);
  EXPECT_EQ(r.init_complete_masks[1], 0x30);
  EXPECT_EQ(r.mode_register_values[1], 0x0001);
  EXPECT_EQ(r.init_complete_masks[2], 0x00);  // nothing past the terminator
  EXPECT_EQ(r.mode_register_values[2], 0x0000);

  EXPECT_EQ(ReadMemoryResetBlock(image.data(), InitTableSet::kAbsent, r), 2);
}

TEST(MemoryResetBlock, StopsAfter1024Entries) {
  Bytes block;
  // The rising values tie a slot to its entry, so slot 1023 must hold 0x43FF; the 76 entries after
  // it have to be dropped.
  for (int k = 0; k < 1100; ++k) {
    const Bytes e = ResetEntry(0x22, static_cast<uint16_t>(0x4000 + k));
    block.insert(block.end(), e.begin(), e.end());
  }
  block.push_back(0xFF);
  const auto image = ImageWith(block);
  // Inside BiosInfo the arrays are followed by other fields an overrun would hit.
  auto info = std::make_unique<BiosInfo>();
  EXPECT_EQ(ReadMemoryResetBlock(image.data(), kBlockAt, info->search), 0);
  EXPECT_EQ(info->search.mode_register_values[0], 0x4000);
  EXPECT_EQ(info->search.mode_register_values[1023], 0x4000 + 1023);
  EXPECT_EQ(info->search.init_complete_masks[0], 0x22);
  EXPECT_EQ(info->search.init_complete_masks[1023], 0x22);
  EXPECT_EQ(info->saved_pll_values[0], 0u);
}

TEST(MemoryResetBlock, EntryCutByTheBuffersEndIsNotStored) {
  const uint32_t at = kRomImageSize - 5;
  // A wait, one full entry, then a lone mask byte on the last byte of the image. Running out of
  // image still returns 0.
  const auto image = ImageWith(Bytes{0x0F, 0x07, 0x34, 0x12, 0x09}, at);
  TableSearchResult r;
  EXPECT_EQ(ReadMemoryResetBlock(image.data(), static_cast<int32_t>(at), r), 0);
  EXPECT_EQ(r.init_complete_masks[0], 0x07);
  EXPECT_EQ(r.init_complete_masks[1], 0x00);
}

}  // namespace
}  // namespace vrx
