#include <gtest/gtest.h>

#include <vector>

#include "builders/table_builder.h"
#include "core/init_table_set.h"
#include "core/rom_image.h"
#include "tables/register_tables.h"

namespace vrx {
namespace {

using test::Bytes;
using test::RegDelay;
using test::RegisterTable;
using test::RegMaskedWrite;
using test::RegRawEntry;
using test::RegWrite;

constexpr int32_t kTableAt = 0x2000;
constexpr int16_t kUntouched = -7;  // found_count before a search

// A 128 KiB buffer as an image is read into: erased, with one table placed.
std::vector<uint8_t> ImageWith(const Bytes& table, uint32_t at = kTableAt) {
  std::vector<uint8_t> image(kRomImageSize, 0xFF);
  std::copy(table.begin(), table.end(), image.begin() + at);
  return image;
}

struct FindCase {
  const char* name;
  Bytes table;
  uint32_t reg;
  // The returned value: 1 for a plain write, 2 for a masked one, 0 for no match.
  int16_t count;
  uint32_t value, and_mask, or_mask;
  // Can differ from count: a search that stops on a plain write returns without storing, so
  // kUntouched remains, while one that reaches the terminator stores its count.
  int16_t stored_count;  // found_count after the search
};

class FindRegisterValueTest : public ::testing::TestWithParam<FindCase> {};

TEST_P(FindRegisterValueTest, ReportsWhatTheTableWrites) {
  const FindCase& c = GetParam();
  const auto image = ImageWith(c.table);
  TableSearchResult r;
  r.found_count = kUntouched;
  EXPECT_EQ(FindRegisterValue(image.data(), kTableAt, c.reg, r), c.count);
  EXPECT_EQ(r.table_value, c.value);
  EXPECT_EQ(r.and_mask, c.and_mask);
  EXPECT_EQ(r.or_mask, c.or_mask);
  EXPECT_EQ(r.found_count, c.stored_count);
}

// For an indirect register the matching index write has to come before the data write, and a
// masked index write supplies the index through its AND mask. In MaskedWriteThenAnyPlainWriteStops
// the write to the unrelated 0x200 ends the search, so the later 0x144 = 6 is not reported and
// table_value stays 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, FindRegisterValueTest,
    ::testing::Values(
        FindCase{"PlainWriteStopsWithoutStoringCount",
                 RegisterTable({RegWrite(0x144, 1), RegWrite(0x140, 0x11223344),
                                RegWrite(0x140, 2)}),
                 0x140, 1, 0x11223344, 0, 0, kUntouched},
        FindCase{"IoSpaceBitIsNotPartOfTheOffset",
                 RegisterTable({RegWrite(0x154, 0x99, /*io=*/true)}), 0x154, 1, 0x99, 0, 0,
                 kUntouched},
        FindCase{"UnwatchedRegisterIsIgnored", RegisterTable({RegWrite(0x150, 5)}), 0x150, 0, 0,
                 0, 0, 0},
        FindCase{"IndexWriteThenDataWrite",
                 RegisterTable({RegWrite(0x1F8, 0x0000010C), RegWrite(0x144, 3),
                                RegWrite(0x1FC, 0xCAFE0001)}),
                 0x10C, 1, 0xCAFE0001, 0, 0, kUntouched},
        FindCase{"OtherIndexIsNotFound",
                 RegisterTable({RegWrite(0x1F8, 0x0000010C), RegWrite(0x1FC, 0xCAFE0001)}),
                 0x10D, 0, 0, 0, 0, 0},
        FindCase{"DataWriteBeforeIndexWriteIsNotFound",
                 RegisterTable({RegWrite(0x1FC, 0xCAFE0001), RegWrite(0x1F8, 0x0000010C)}),
                 0x10C, 0, 0, 0, 0, 0},
        FindCase{"IndexFromMaskedWritesAndMask",
                 RegisterTable({RegMaskedWrite(0x1F8, 0x0000010E, 0), RegWrite(0x1FC, 0x55)}),
                 0x10E, 1, 0x55, 0, 0, kUntouched},
        FindCase{"MaskedDataWriteCountsTwice",
                 RegisterTable({RegWrite(0x1F8, 0x010B), RegMaskedWrite(0x1FC, 0xFF00, 0x12)}),
                 0x10B, 2, 0, 0xFF00, 0x12, 2},
        FindCase{"MaskedWriteThenAnyPlainWriteStops",
                 RegisterTable({RegMaskedWrite(0x144, 0xFFFF0000, 0x1234), RegWrite(0x200, 5),
                                RegWrite(0x144, 6)}),
                 0x144, 2, 0, 0xFFFF0000, 0x1234, kUntouched},
        FindCase{"MaskedWriteOnlyCountsAtTerminator",
                 RegisterTable({RegMaskedWrite(0x18C, 0xFFFF0000, 0x1234)}), 0x18C, 2, 0,
                 0xFFFF0000, 0x1234, 2},
        // A delay whose value is 0 would read as the terminator if stepped short.
        FindCase{"DelayIsFourBytes", RegisterTable({RegDelay(0), RegWrite(0x158, 7)}), 0x158, 1,
                 7, 0, 0, kUntouched},
        // Stepped as a 10-byte masked write it would swallow the next entry.
        FindCase{"BothTopBitsIsADelay",
                 RegisterTable({RegRawEntry(0xC000 | 0x158, {0x00, 0x00}), RegWrite(0x158, 9)}),
                 0x158, 1, 9, 0, 0, kUntouched}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FindRegisterValue, AbsentTableFindsNothing) {
  const auto image = ImageWith(RegisterTable({RegWrite(0x140, 1)}));
  TableSearchResult r;
  r.found_count = kUntouched;
  EXPECT_EQ(FindRegisterValue(image.data(), InitTableSet::kAbsent, 0x140, r), 0);
  EXPECT_EQ(r.found_count, kUntouched);
}

TEST(FindRegisterValue, UnterminatedTableStopsAtTheBuffersEnd) {
  // A masked write of 0x140 in the last 10 bytes, no terminator after it.
  const uint32_t at = kRomImageSize - 10;
  const auto image = ImageWith(RegMaskedWrite(0x140, 0xF0, 0x0F), at);
  TableSearchResult r;
  // The ten bytes are a two-byte header and two four-byte masks. The match is reported although
  // the search ends at the buffer's end instead of a terminator.
  EXPECT_EQ(FindRegisterValue(image.data(), static_cast<int32_t>(at), 0x140, r), 2);
  EXPECT_EQ(r.or_mask, 0x0Fu);

  // A plain write of 0x140 cut by the end: its header fits, its value does not.
  const uint32_t cut_at = kRomImageSize - 4;
  // The header 0x0140, low byte first, and two of the four value bytes. No partial value such as
  // 0x5678 may be reported.
  const auto cut = ImageWith(Bytes{0x40, 0x01, 0x78, 0x56}, cut_at);
  TableSearchResult r2;
  EXPECT_EQ(FindRegisterValue(cut.data(), static_cast<int32_t>(cut_at), 0x140, r2), 0);
  EXPECT_EQ(r2.table_value, 0u);
}

TEST(ReplaceRegisterValue, ChangesExactlyTheValueOfTheFirstMatchingWrite) {
  const Bytes table = RegisterTable({RegMaskedWrite(0x140, 0xFF, 0x01), RegWrite(0x144, 1),
                                     RegWrite(0x140, 0x11111111), RegWrite(0x140, 0x22222222)});
  auto image = ImageWith(table);
  TableSearchResult r;
  r.new_value = 0xA1B2C3D4;
  // The masked write of the same register comes first and is passed over. The first plain write
  // takes new_value, and the later one keeps 0x22222222.
  EXPECT_EQ(ReplaceRegisterValue(image.data(), kTableAt, 0x140, r, false), 1);

  const Bytes expected = RegisterTable({RegMaskedWrite(0x140, 0xFF, 0x01), RegWrite(0x144, 1),
                                        RegWrite(0x140, 0xA1B2C3D4), RegWrite(0x140, 0x22222222)});
  EXPECT_EQ(image, ImageWith(expected));
}

TEST(ReplaceRegisterValue, IndirectWriteRewrittenOnlyWhenAllowed) {
  const Bytes table = RegisterTable({RegWrite(0x1F8, 0x010F), RegWrite(0x1FC, 0x0BAD0BAD)});
  TableSearchResult r;
  r.new_value = 0x600D600D;

  auto image = ImageWith(table);
  // With the flag false the indirect write is found and reported as 1, yet the bytes stay the
  // same. A result of 1 therefore does not prove that the image changed.
  EXPECT_EQ(ReplaceRegisterValue(image.data(), kTableAt, 0x10F, r, false), 1);
  EXPECT_EQ(image, ImageWith(table));

  // With the flag true the value in the 0x1FC write changes, not the index in the 0x1F8 write.
  EXPECT_EQ(ReplaceRegisterValue(image.data(), kTableAt, 0x10F, r, true), 1);
  EXPECT_EQ(image, ImageWith(RegisterTable({RegWrite(0x1F8, 0x010F), RegWrite(0x1FC, 0x600D600D)})));
}

TEST(ReplaceRegisterValue, NothingWatchedReachedLeavesTheImage) {
  struct Case {
    const char* name;
    Bytes table;
    uint32_t reg;
    int32_t at;
  } cases[] = {
      {"masked write only", RegisterTable({RegMaskedWrite(0x178, 0, 5), RegWrite(0x200, 5)}),
       0x178, kTableAt},
      {"unwatched register", RegisterTable({RegWrite(0x150, 5)}), 0x150, kTableAt},
      {"absent table", RegisterTable({RegWrite(0x178, 5)}), 0x178, InitTableSet::kAbsent},
      {"unterminated at the end", RegDelay(1), 0x178, static_cast<int32_t>(kRomImageSize - 4)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An absent offset is no place to copy to, so that case puts its table at kTableAt. A matching
    // write is then in the image, but the function must not go looking for it.
    const uint32_t place = c.at < 0 ? kTableAt : static_cast<uint32_t>(c.at);
    auto image = ImageWith(c.table, place);
    TableSearchResult r;
    r.new_value = 0x77777777;
    // Rewriting is allowed here, so an unchanged image comes from the missing match and not from
    // the flag.
    EXPECT_EQ(ReplaceRegisterValue(image.data(), c.at, c.reg, r, true), 0);
    EXPECT_EQ(image, ImageWith(c.table, place));
  }
}

TEST(MaskHelpers, ApplyMasksAndKeepMaskedLane) {
  // (0x78 AND 0xF0) OR 0x01 = 0x71. KeepMaskedLane takes a single lane from its second argument
  // and the rest from the first, so in the last check lane 0 keeps 0x44 although its mask byte is
  // 0x00 too.
  EXPECT_EQ(ApplyMasks(0x78, 0xF0, 0x01), 0x71u);
  // Lane 1 is the highest lane whose mask byte is not 0xFF.
  EXPECT_EQ(KeepMaskedLane(0x00001234, 0x0000ABCD, 0xFFFF00FF), 0x0000AB34u);
  // Lane 3 is tested first, even when lane 0 is masked as well.
  EXPECT_EQ(KeepMaskedLane(0x11223344, 0xAABBCCDD, 0x00FFFF00), 0xAA223344u);
}

}  // namespace
}  // namespace vrx
