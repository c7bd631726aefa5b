/*
 * Checks how ReadConfiguration turns configuration text into ConfigTables. Most cases pass a short
 * text to Read, which fills a new table, and then compare counts, fields and defaults. Two
 * parameterised suites cover the forms of a single line and the repeat and delay settings. The
 * last case reads the shipped configuration from the source tree, so an edit to that data can fail
 * here with the reader unchanged.
 */
#include "config/config_reader.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace vrx {
namespace {

std::unique_ptr<ConfigTables> Read(const std::string& text) {
  auto t = std::make_unique<ConfigTables>();
  ReadConfiguration(text, *t);
  return t;
}

// The text mixes indented lines, numbers with and without 0x, and two adapter entries, so that one
// pass shows where each number lands and which entry a step line joins.
TEST(ConfigReader, ReadsEveryFieldOfEachKeyword) {
  const auto t = Read(
      "; sample\n"
      "asic 7A1F FFF0 FirstBoard 44 1 0\n"
      "  init_reg 40 0 1 FFFFFFFF 0\n"
      "init_reg 0x44 2 3 4 5\n"
      "end_reg 48 0 7\n"
      "wr_en 50 0 1\n"
      "wr_dis 50 FFFFFFFE 0\n"
      "asic_sf 7A20 FFFF Second FFFF 0 0\n"
      "rom 1FD5 AT29C010A 20000 128\n"
      "rom 12345 Neg 10000 -3\n"
      "repeat 3\n"
      "delay 20\n");

  ASSERT_EQ(t->asic_count, 2);
  const AsicEntry& a = t->asics[0];
  EXPECT_STREQ(a.kind, "asic");
  EXPECT_EQ(a.device_id, 0x7A10);  // configured ID AND mask
  EXPECT_EQ(a.device_mask, 0xFFF0);
  EXPECT_STREQ(a.name, "FirstBoard");
  // Numbers on an asic line are hexadecimal even without a prefix: 44 is read as 0x44.
  EXPECT_EQ(a.rom_param1, 0x44u);
  EXPECT_EQ(a.rom_param2, 1u);
  EXPECT_EQ(a.rom_param3, 0u);
  ASSERT_EQ(a.init_count, 2u);
  // Column-wise: all first numbers, then all second numbers...
  EXPECT_EQ(a.init_reg[0][0], 0x40u);
  // The first index is the position of the number on its line, the second is the step. The second
  // init_reg line, 44 2 3 4 5, therefore fills [0][1] to [4][1].
  EXPECT_EQ(a.init_reg[0][1], 0x44u);
  EXPECT_EQ(a.init_reg[2][0], 1u);
  EXPECT_EQ(a.init_reg[3][0], 0xFFFFFFFFu);
  EXPECT_EQ(a.init_reg[1][1], 2u);
  EXPECT_EQ(a.init_reg[4][1], 5u);
  ASSERT_EQ(a.end_count, 1u);
  EXPECT_EQ(a.end_reg[0][0], 0x48u);
  EXPECT_EQ(a.end_reg[2][0], 7u);
  ASSERT_EQ(a.wr_en_count, 1u);
  EXPECT_EQ(a.wr_en[0][0], 0x50u);
  EXPECT_EQ(a.wr_en[2][0], 1u);
  ASSERT_EQ(a.wr_dis_count, 1u);
  EXPECT_EQ(a.wr_dis[1][0], 0xFFFFFFFEu);

  const AsicEntry& b = t->asics[1];
  EXPECT_STREQ(b.kind, "asic_sf");
  EXPECT_EQ(b.device_id, 0x7A20);
  // Step lines belong to the entry above them. None follows this one, so a count other than zero
  // would mean that steps leaked from the first entry.
  EXPECT_EQ(b.init_count + b.end_count + b.wr_en_count + b.wr_dis_count, 0u);

  ASSERT_EQ(t->rom_count, 2);
  EXPECT_EQ(t->roms[0].rom_id, 0x1FD5);
  EXPECT_STREQ(t->roms[0].name, "AT29C010A");
  EXPECT_EQ(t->roms[0].size, 0x20000u);
  EXPECT_EQ(t->roms[0].param, 128);  // decimal
  EXPECT_EQ(t->roms[1].rom_id, 0x2345);  // low 16 bits
  EXPECT_EQ(t->roms[1].param, -3);

  EXPECT_EQ(t->repeat, 3);
  EXPECT_EQ(t->delay, 20);
}

// Whether one `asic` line (possibly spread over what follows it) is taken.
struct LineCase {
  const char* what;
  const char* text;
  int asics;
};

class AsicLine : public ::testing::TestWithParam<LineCase> {};

// Only the number of entries is compared; what the fields hold is checked in
// ReadsEveryFieldOfEachKeyword.
TEST_P(AsicLine, IsTakenOrIgnored) {
  EXPECT_EQ(Read(GetParam().text)->asic_count, GetParam().asics) << GetParam().what;
}

// The keyword ends at a space, while the fields after it may also be split by tabs. That is why a
// tab next to the keyword spoils the line and a tab between numbers does not. A line short of
// fields is dropped whole and takes nothing from the next one.
INSTANTIATE_TEST_SUITE_P(
    Cases, AsicLine,
    ::testing::Values(
        LineCase{"keyword in capitals", "ASIC 7A10 FFF0 N 0 0 0\n", 1},
        LineCase{"mixed case", "Asic_SF 7A10 FFF0 N 0 0 0\n", 1},
        LineCase{"tab after keyword joins the token", "asic\t7A10 FFF0 N 0 0 0\n", 0},
        LineCase{"tab before keyword joins the token", "\tasic 7A10 FFF0 N 0 0 0\n", 0},
        LineCase{"tabs between numbers", "asic 7A10\tFFF0\tN\t0 0 0\n", 1},
        LineCase{"0x prefixes", "asic 0x7A10 0XFFF0 N 0x0 0 0\n", 1},
        LineCase{"five fields", "asic 7A10 FFF0 N 0 0\n", 0},
        LineCase{"sixth field on the next line is not borrowed", "asic 7A10 FFF0 N 0 0\n0\n", 0},
        LineCase{"keyword alone leaves the next line alone", "asic\nasic 7A10 FFF0 N 0 0 0\n", 1},
        LineCase{"not a number", "asic 7A1G FFF0 N 0 0 0\n", 0},
        LineCase{"comment line", "; asic 7A10 FFF0 N 0 0 0\n", 0},
        LineCase{"comment after the fields", "asic 7A10 FFF0 N 0 0 0 ; note\n", 1},
        LineCase{"';' inside the keyword comments out the line", "asic;x 7A10 FFF0 N 0 0 0\n", 0},
        LineCase{"no final line break", "asic 7A10 FFF0 N 0 0 0", 1},
        LineCase{"blank lines and leading spaces", "\n\n   asic 7A10 FFF0 N 0 0 0\n\n", 1},
        LineCase{"unknown keyword", "asics 7A10 FFF0 N 0 0 0\n", 0},
        LineCase{"empty file", "", 0}));

// Each loop writes one line more than its table holds: 32 adapters, 16 init and 16 end steps, 8
// steps for each wr list and 256 ROMs. The extra line has to vanish without disturbing its
// neighbours.
TEST(ConfigReader, DropsEntriesBeyondTheLimits) {
  std::ostringstream s;
  // std::hex stays set on the stream, so the loop counters in all later lines are written in
  // hexadecimal too, as the reader expects them.
  for (int i = 0; i < 33; ++i) s << "asic " << std::hex << (0x7A00 + i) << " FFFF E" << i << " 0 0 0\n";
  for (int i = 0; i < 17; ++i) s << "init_reg " << std::hex << (0x40 + 4 * i) << " 0 1 0 0\n";
  for (int i = 0; i < 17; ++i) s << "end_reg 48 0 " << i << "\n";
  for (int i = 0; i < 9; ++i) s << "wr_en 50 0 " << i << "\n";
  for (int i = 0; i < 9; ++i) s << "wr_dis 54 0 " << i << "\n";
  for (int i = 0; i < 257; ++i) s << "rom " << std::hex << i << " R 20000 0\n";
  const auto t = Read(s.str());

  ASSERT_EQ(t->asic_count, 32);
  const AsicEntry& last = t->asics[31];
  EXPECT_EQ(last.device_id, 0x7A1F);  // the 33rd line was dropped
  // The steps after the dropped line went to the 32nd entry.
  EXPECT_EQ(last.init_count, 16u);
  // The 16th step has i = 15, register 0x40 + 60 = 0x7C; the line for 0x80 was dropped.
  EXPECT_EQ(last.init_reg[0][15], 0x40u + 4 * 15);
  EXPECT_EQ(last.end_count, 16u);
  EXPECT_EQ(last.wr_en_count, 8u);
  EXPECT_EQ(last.wr_en[2][7], 7u);
  EXPECT_EQ(last.wr_dis_count, 8u);
  EXPECT_EQ(t->asics[30].init_count, 0u);
  EXPECT_EQ(t->rom_count, 256);
  // IDs run from 0 to 0x100, so the last one kept is 0xFF.
  EXPECT_EQ(t->roms[255].rom_id, 0xFF);
}

// The first two lines come before any asic line and have no entry to join. The last three follow
// one, but each is a number short: init_reg has four of five, end_reg and wr_dis two of three.
TEST(ConfigReader, StepLinesNeedAnEntryAndAllTheirNumbers) {
  const auto t = Read(
      "init_reg 40 0 1 0 0\n"
      "wr_en 50 0 1\n"
      "asic 7A10 FFF0 N 0 0 0\n"
      "init_reg 40 0 1 0\n"
      "end_reg 48 0\n"
      "wr_dis 50 0\n");
  ASSERT_EQ(t->asic_count, 1);
  const AsicEntry& e = t->asics[0];
  EXPECT_EQ(e.init_count + e.end_count + e.wr_en_count + e.wr_dis_count, 0u);
}

TEST(ConfigReader, CutsNamesToTheirFields) {
  const auto t = Read(
      "asic 7A10 FFF0 ABCDEFGHIJKLMNOPQRSTUVWXYZ0123 0 0 0\n"
      "rom BFB5 SST39SF010A-70-4C-NHE 20000 0\n");
  ASSERT_EQ(t->asic_count, 1);
  // 25 of the 30 characters are kept, and below 15 of the ROM name. The numbers after a cut name
  // must still be read, or the entry would not count.
  EXPECT_STREQ(t->asics[0].name, "ABCDEFGHIJKLMNOPQRSTUVWXY");
  ASSERT_EQ(t->rom_count, 1);
  EXPECT_STREQ(t->roms[0].name, "SST39SF010A-70-");
}

struct SettingCase {
  const char* text;
  uint16_t repeat;
  uint16_t delay;
};

class Settings : public ::testing::TestWithParam<SettingCase> {};

TEST_P(Settings, Read) {
  const auto t = Read(GetParam().text);
  EXPECT_EQ(t->repeat, GetParam().repeat) << GetParam().text;
  EXPECT_EQ(t->delay, GetParam().delay) << GetParam().text;
}

// Without a usable number both settings stay at 1. A delay of 0 is accepted, but a repeat of 0
// becomes 1, even after an earlier repeat 4, so it is not simply ignored.
INSTANTIATE_TEST_SUITE_P(Cases, Settings,
                         ::testing::Values(SettingCase{"", 1, 1},
                                           SettingCase{"repeat 0\ndelay 0\n", 1, 0},
                                           SettingCase{"REPEAT 12\nDelay 30\n", 12, 30},
                                           SettingCase{"repeat 10\n", 10, 1},  // decimal, not hex
                                           SettingCase{"repeat x\ndelay\n", 1, 1},
                                           SettingCase{"repeat 4\nrepeat 0\n", 1, 1}));

// Reuses one table on purpose: entries and settings from the first text must not survive a second
// text that names none.
TEST(ConfigReader, EveryReadStartsAfresh) {
  ConfigTables t;
  ReadConfiguration("asic 7A10 FFF0 N 0 0 0\nrom BFB5 R 20000 0\nrepeat 5\ndelay 9\n", t);
  ReadConfiguration("; nothing\n", t);
  EXPECT_EQ(t.asic_count, 0);
  EXPECT_EQ(t.rom_count, 0);
  EXPECT_EQ(t.repeat, 1);
  EXPECT_EQ(t.delay, 1);
}

// The shipped sample: the parallel parts of the simulator's part list,
// with IDs manufacturer | device << 8 and the algorithm by part kind.
TEST(SampleConfiguration, ListsTheSimulatedParallelParts) {
  // Binary mode hands the reader the line ends exactly as they are stored in the file.
  std::ifstream in(VRX_SOURCE_DIR "/data/VRXVBIOS.CFG", std::ios::binary);
  ASSERT_TRUE(in) << "data/VRXVBIOS.CFG";
  std::stringstream text;
  text << in.rdbuf();
  const auto t = Read(text.str());

  struct Part {
    uint16_t id;
    int32_t param;
  };
  // In 0xB5BF the low byte 0xBF is the manufacturer and the high byte 0xB5 the device. A part
  // added here needs a matching rom line in the shipped file.
  const Part parts[] = {{0xB5BF, 0}, {0x2001, 0}, {0x171F, 0},
                        {0xD51F, 128}, {0xC1DA, 128}, {0x07BF, 128}};
  for (const Part& p : parts) {
    const FlashRomEntry* found = nullptr;
    // The scan does not stop at a match, so with duplicate IDs the last entry is the one checked.
    for (int i = 0; i < t->rom_count; ++i)
      if (t->roms[i].rom_id == p.id) found = &t->roms[i];
    ASSERT_NE(found, nullptr) << std::hex << p.id;
    EXPECT_EQ(found->size, 0x20000u);
    EXPECT_EQ(found->param, p.param) << std::hex << p.id;
  }

  // Both interfaces of the first sample device have an entry.
  bool parallel = false, serial = false;
  for (int i = 0; i < t->asic_count; ++i) {
    const AsicEntry& e = t->asics[i];
    // The reader has already masked device_id, so the device's ID needs the same mask before the
    // two are compared. With mask 0xFFF0, any ID from 0x7A10 to 0x7A1F would match such an entry.
    if ((0x7A10 & e.device_mask) != e.device_id) continue;
    parallel |= std::string(e.kind) == "asic";
    serial |= std::string(e.kind) == "asic_sf";
  }
  EXPECT_TRUE(parallel);
  EXPECT_TRUE(serial);
}

}  // namespace
}  // namespace vrx
