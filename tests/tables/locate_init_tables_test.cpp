#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "builders/image_builder.h"
#include "builders/table_builder.h"
#include "tables/locate_init_tables.h"

namespace vrx {
namespace {

using test::Bytes;
using test::ImageBuilder;
using test::InitTablesAt;
using test::InitTablesLayout;
using test::PlaceInitTables;
using test::RegDelay;
using test::RegisterTable;
using test::RegMaskedWrite;
using test::RegRawEntry;
using test::RegWrite;

struct Located {
  int16_t status;
  InitTableSet tables;
  std::string message;
};

Located Locate(const ImageBuilder& image) {
  Located out;
  const Result located = LocateInitTables(image.Buffer().data(), out.tables);
  out.status = located.status;
  out.message = located.text;
  return out;
}

void ExpectTables(const InitTableSet& t, const InitTablesAt& at) {
  EXPECT_EQ(t.first_block, at.first);
  EXPECT_EQ(t.second_block, at.second);
  EXPECT_EQ(t.third_table, at.third);
  EXPECT_EQ(t.fourth_table, at.fourth);
  EXPECT_EQ(t.pll_block, at.pll);
  EXPECT_EQ(t.memory_config_table, at.memory_config);
  EXPECT_EQ(t.memory_reset_block, at.memory_reset);
}

InitTablesLayout FullLayout() {
  InitTablesLayout s;
  s.first = RegisterTable({RegWrite(0x140, 1), RegDelay(10)});
  s.second = RegisterTable({RegMaskedWrite(0x144, 0xFF00FFFF, 0x00110000), RegWrite(0x158, 2)});
  s.behind_second = {RegisterTable({RegWrite(0x178, 3)}), RegisterTable({RegDelay(0)})};
  return s;
}

TEST(LocateInitTables, FindsEveryTable) {
  struct Case {
    const char* name;
    size_t behind_second;  // register tables between the 2nd block and the PLL block
  } cases[] = {{"third and fourth", 2}, {"third only", 1}, {"neither", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InitTablesLayout layout = FullLayout();
    layout.behind_second.resize(c.behind_second);
    ImageBuilder image;
    const InitTablesAt at = PlaceInitTables(image, layout);
    const Located got = Locate(image);
    EXPECT_EQ(got.status, 0);
    ExpectTables(got.tables, at);
  }
}

TEST(LocateInitTables, HeaderWordWithBothTopBitsIsSteppedAsADelay) {
  InitTablesLayout layout = FullLayout();
  // As a 10-byte entry, the walk would land on the zero low word of the
  // plain write's value and take it for the terminator.
  layout.second = RegisterTable({RegRawEntry(0xC140, {0x01, 0x00}), RegDelay(3),
                               RegWrite(0x300, 0x12340000)});
  layout.behind_second.resize(1);
  ImageBuilder image;
  const InitTablesAt at = PlaceInitTables(image, layout);
  const Located got = Locate(image);
  EXPECT_EQ(got.status, 0);
  EXPECT_EQ(got.tables.third_table, at.third);
}

// Each table in checking order: its revision above 16 and its pointer 0 are
// refused with its own text, and the tables checked after it stay absent.
TEST(LocateInitTables, RefusesRevisionAbove16AndPointerZero) {
  struct Case {
    int table;  // 0 1st, 1 2nd, 2 PLL, 3 memory config
    const char* wrong_revision;
    const char* wrong_pointer;
    uint32_t header_word;
  } cases[] = {
      {0, "Wrong revision of 1st init block!\n", "Wrong pointer to 1st init block!\n", 12},
      {1, "Wrong revision of 2nd init block!\n", "Wrong pointer to 2nd init block!\n", 78},
      {2, "Wrong revision of PLL init block!\n", "Wrong pointer to PLL init block!\n", 70},
      {3, "Wrong revision of memory config table!\n", "Wrong pointer to Memory reset block!\n",
       72},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wrong_revision);
    for (uint8_t revision : {uint8_t{16}, uint8_t{17}}) {
      InitTablesLayout layout = FullLayout();
      uint8_t* field[] = {&layout.first_revision, &layout.second_revision, &layout.pll_revision,
                          &layout.memory_config_revision};
      *field[c.table] = revision;
      ImageBuilder image;
      const InitTablesAt at = PlaceInitTables(image, layout);
      const Located got = Locate(image);
      if (revision == 16) {
        EXPECT_EQ(got.status, 0);
        ExpectTables(got.tables, at);
        continue;
      }
      EXPECT_EQ(got.status, 1);
      EXPECT_EQ(got.message, c.wrong_revision);
      const int32_t located[] = {got.tables.first_block, got.tables.second_block,
                                 got.tables.pll_block, got.tables.memory_config_table};
      const int32_t placed[] = {at.first, at.second, at.pll, at.memory_config};
      for (int t = 0; t < 4; ++t)
        EXPECT_EQ(located[t], t < c.table ? placed[t] : InitTableSet::kAbsent) << "table " << t;
      EXPECT_EQ(got.tables.third_table, InitTableSet::kAbsent);
      EXPECT_EQ(got.tables.memory_reset_block, InitTableSet::kAbsent);
    }

    ImageBuilder image;
    PlaceInitTables(image, FullLayout());
    image.SetHeaderWord(c.header_word, 0);
    const Located got = Locate(image);
    EXPECT_EQ(got.status, 1);
    EXPECT_EQ(got.message, c.wrong_pointer);
  }
}

TEST(LocateInitTables, RegisterTablesRunningIntoTheBuffersEnd) {
  // A 2nd init block high in the buffer; past the image the buffer is erased
  // and its 0xFFFF words are 4-byte delays, so the walk reaches the end
  // unless a terminator is put in its way.
  constexpr uint32_t kEnd = test::kBufferSize;
  struct Case {
    const char* name;
    std::vector<std::pair<uint32_t, Bytes>> blobs;
    int16_t status;
    const char* message;
    int32_t third, fourth;
  } cases[] = {
      {"no terminator", {}, 1, "Wrong end of 2nd init block!\n", 0, 0},
      {"third would start at the end", {{kEnd - 2, {0, 0}}}, 1,
       "Wrong end of 3rd register table!\n", 0, 0},
      {"both just inside", {{kEnd - 6, {0, 0, 0, 0}}}, 0, "",
       static_cast<int32_t>(kEnd - 4), static_cast<int32_t>(kEnd - 2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImageBuilder image;
    PlaceInitTables(image, FullLayout());
    image.PlaceBlob(0xFF01, {16});  // revision byte of the moved 2nd block
    image.SetHeaderWord(78, 0xFF02);
    for (const auto& [offset, bytes] : c.blobs) image.PlaceBlob(offset, bytes);
    const Located got = Locate(image);
    EXPECT_EQ(got.status, c.status);
    EXPECT_EQ(got.message, c.message);
    if (c.status == 0) {
      EXPECT_EQ(got.tables.third_table, c.third);
      EXPECT_EQ(got.tables.fourth_table, c.fourth);
    }
  }
}

TEST(LocateInitTables, MemoryResetBlockMustStartInsideTheBuffer) {
  struct Case {
    uint32_t nul_from_end;
    int16_t status;
  } cases[] = {{4, 0}, {3, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nul_from_end);
    ImageBuilder image;
    PlaceInitTables(image, FullLayout());
    // A memory config table whose text runs to near the end: header words
    // only reach 0xFFFF, the rest up to the NUL is erased (0xFF).
    image.PlaceBlob(0xFFF0 - 1, {16});
    image.SetHeaderWord(72, 0xFFF0);
    image.SetByte(test::kBufferSize - c.nul_from_end, 0x00);
    const Located got = Locate(image);
    EXPECT_EQ(got.status, c.status);
    if (c.status == 0) {
      EXPECT_EQ(got.tables.memory_reset_block,
                static_cast<int32_t>(test::kBufferSize - c.nul_from_end + 3));
    } else {
      EXPECT_EQ(got.message, "Wrong pointer to Memory reset block!\n");
    }
  }
}

}  // namespace
}  // namespace vrx
