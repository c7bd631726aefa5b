#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "builders/image_builder.h"
#include "builders/table_builder.h"
#include "core/text.h"
#include "hw/hw_access.h"
#include "operations/operations.h"
#include "support/fake_backend.h"
#include "support/fake_platform.h"

namespace vrx {
namespace {

using test::Bytes;
using test::ImageBuilder;
using test::ImageRecipe;
using test::InitTablesLayout;
using test::PllBlock;
using test::PllMaskedWrite;
using test::PllWrite;
using test::RegDelay;
using test::RegisterTable;
using test::RegMaskedWrite;
using test::RegWrite;
using test::ResetEntry;
using test::ResetWait;

// --- the hardware: registers, the indirect index/data pair, the PLL ------------

// Registers read 0xC000_0000 | offset, indirect register i reads 0xD000_0000 | i,
// PLL index i reads 0xE000_0000 | i. Every 32-bit read is logged in order.
class RecordingBackend : public test::FakeBackend {
 public:
  // Grows across runs, so a test that runs twice must clear it in between.
  std::vector<std::string> reads;

  // A read of 0x1FC depends on the index held in 0x1F8. That index is fetched through the base
  // class, because this override would return its own 0xC00001F8 pattern. Eight bits are read, so
  // index 0x10A is logged as "ind 0A" and gives 0xD000000A.
  uint32_t ReadRegister(unsigned bits, uint32_t offset) override {
    if (bits == 32 && offset == 0x1FC) {
      const uint32_t index = FakeBackend::ReadRegister(8, 0x1F8);
      reads.push_back(Printf("ind %02X", index));
      return 0xD0000000u | index;
    }
    if (bits == 32) reads.push_back(Printf("reg %03X", offset));
    return 0xC0000000u | offset;
  }
  // Port 0x0C returns the PLL value for pll_index, which the base class keeps. Other ports and
  // widths are passed on and not logged.
  uint32_t ReadIo(unsigned bits, uint32_t offset) override {
    if (bits == 32 && offset == 0x0C) {
      reads.push_back(Printf("pll %02X", pll_index));
      return 0xE0000000u | pll_index;
    }
    return FakeBackend::ReadIo(bits, offset);
  }
};

// --- the image ---------------------------------------------------------------------

// The tables put a known value in every watched register but 0x184; 0x158
// is written in two tables, so its counts are combined.
InitTablesLayout Tables() {
  InitTablesLayout s;
  s.first = RegisterTable({RegWrite(0x144, 0xA144), RegWrite(0x140, 0xA140), RegDelay(5),
                           RegWrite(0x158, 0xA158), RegWrite(0x1F8, 0x10A),
                           RegWrite(0x1FC, 0xA10A)});
  // 0x18C and 0x10C get a masked write and no plain one, so the expected values are the OR parts
  // alone, 0x1234 and 0x1100, with a count of 2.
  s.second = RegisterTable({RegWrite(0x154, 0xA154), RegMaskedWrite(0x18C, 0xFFFF0000, 0x1234),
                            RegWrite(0x178, 0xA178), RegWrite(0x17C, 0xA17C),
                            RegWrite(0x1F8, 0x10B), RegWrite(0x1FC, 0xA10B),
                            RegWrite(0x1F8, 0x10C), RegMaskedWrite(0x1FC, 0x00FF00FF, 0x1100),
                            RegWrite(0x200, 0)});
  // The masked write of 0x158 meets the plain one in the first table: 0xA158 AND 0xFFFF00FF =
  // 0x0058, OR 0x5500 = 0x5558. The counts 1 and 2 combine to 3.
  s.behind_second = {
      RegisterTable({RegWrite(0x180, 0xA180), RegMaskedWrite(0x158, 0xFFFF00FF, 0x5500),
                     RegWrite(0x1F8, 0x10D), RegWrite(0x1FC, 0xA10D)}),
      RegisterTable({RegWrite(0x1F8, 0x10E), RegWrite(0x1FC, 0xA10E), RegWrite(0x1F8, 0x10F),
                     RegWrite(0x1FC, 0xA10F)})};
  // Index 0x0A ends as 0x5634 because lane 1 of 0x1234 is replaced by 0x56. The other values
  // contain their own index, so a swapped slot shows.
  s.pll = PllBlock({PllWrite(0x0A, 0x00001234), PllMaskedWrite(0x0A, 1, 0x00, 0x56),
                    PllWrite(0x01, 0xB01), PllWrite(0x0C, 0xB0C), PllWrite(0x0D, 0xB0D),
                    PllWrite(0x0E, 0xB0E), PllWrite(0x0F, 0xB0F), PllWrite(0x10, 0xB10),
                    PllWrite(0x11, 0xB11), PllWrite(0x12, 0xB12), PllWrite(0x15, 0xB15),
                    PllWrite(0x25, 0xB25)});
  // The wait between the entries must take no slot: 0xABCD belongs in slot 1.
  s.reset_entries = {ResetEntry(0x07, 0x1234), ResetWait(), ResetEntry(0x03, 0xABCD)};
  return s;
}

struct TableResult {
  uint32_t value, and_mask, or_mask;
  // 0 means searched and not found. The slot test uses -1 for a slot the layout does not fill.
  int32_t count;
};

// What Tables() gives each register, by register (PLL index + 0x1000).
const std::map<uint32_t, TableResult> kExpected = {
    {0x144, {0xA144, 0, 0, 1}},
    {0x140, {0xA140, 0, 0, 1}},
    {0x154, {0xA154, 0, 0, 1}},
    {0x178, {0xA178, 0, 0, 1}},
    {0x17C, {0xA17C, 0, 0, 1}},
    {0x180, {0xA180, 0, 0, 1}},
    {0x184, {0, 0, 0, 0}},
    {0x18C, {0x1234, 0xFFFF0000, 0x1234, 2}},
    {0x158, {0x5558, 0xFFFF00FF, 0x5500, 1 | 2}},  // (0xA158 AND mask) OR value
    {0x10A, {0xA10A, 0, 0, 1}},
    {0x10B, {0xA10B, 0, 0, 1}},
    {0x10C, {0x1100, 0x00FF00FF, 0x1100, 2}},
    {0x10D, {0xA10D, 0, 0, 1}},
    {0x10E, {0xA10E, 0, 0, 1}},
    {0x10F, {0xA10F, 0, 0, 1}},
    {0x100A, {0x5634, 0, 0, 2}},
    {0x1001, {0xB01, 0, 0, 1}},
    {0x100C, {0xB0C, 0, 0, 1}},
    {0x100D, {0xB0D, 0, 0, 1}},
    {0x100E, {0xB0E, 0, 0, 1}},
    {0x100F, {0xB0F, 0, 0, 1}},
    {0x1010, {0xB10, 0, 0, 1}},
    {0x1011, {0xB11, 0, 0, 1}},
    {0x1012, {0xB12, 0, 0, 1}},
    {0x1015, {0xB15, 0, 0, 1}},
    {0x1025, {0xB25, 0, 0, 1}},
};

constexpr const char* kStandardConfig = "VRX7A10 N4 DDS1 32M";     // family 2
constexpr const char* kAlternativeConfig = "VRX7A30 N5 DDS1 32M";  // family 3

ImageBuilder TableImage(const std::string& config = kStandardConfig) {
  ImageRecipe described;
  described.config_text = config;
  ImageBuilder image(described);
  test::PlaceInitTables(image, Tables());
  return image;
}

// --- the reply, read at its byte offsets -----------------------------------------

uint32_t Dword(const DiagReply& r, size_t offset) {
  // memcpy avoids an unaligned or wrongly typed access. The offset is not checked and must leave
  // four bytes inside DiagReply.
  uint32_t v;
  std::memcpy(&v, reinterpret_cast<const uint8_t*>(&r) + offset, 4);
  return v;
}

// An array of 30 slots lies in two runs, 13 at lo and 17 at hi. With 9312 and 9468, slot 12 is at
// 9312 + 48 = 9360 and slot 13 at 9468; the first runs of the two mask arrays, 52 bytes each, lie
// between.
size_t Split(int slot, size_t lo, size_t hi) {
  return slot < 13 ? lo + 4 * slot : hi + 4 * (slot - 13);
}

// Reads up to the first zero byte, so the field must be terminated; one left at 0xEE would run on
// into its neighbours.
std::string Text(const DiagReply& r, size_t offset) {
  return std::string(reinterpret_cast<const char*>(&r) + offset);
}

// --- the slot table --------------------------------------------------------------

enum When { kAlways, kStandard, kAlternative };

struct SlotRow {
  uint32_t reg;  // PLL index + 0x1000 for PLL slots
  When table, hardware;
};

// The row number is the slot number. Some registers have two slots, such as 0x144 in slot 0 for
// the standard layout and slot 12 for the alternative one, and a run fills one of them. Slots 13
// to 18 are the indirect registers, reported from the tables under both layouts but from the
// hardware under the alternative one alone. Slots 19 to 29 are PLL indexes.
const SlotRow kSlots[30] = {
    {0x144, kStandard, kStandard},       {0x18C, kAlternative, kAlternative},
    {0x140, kAlways, kAlways},           {0x154, kAlways, kAlways},
    {0x178, kStandard, kStandard},       {0x17C, kStandard, kStandard},
    {0x180, kStandard, kStandard},       {0x184, kStandard, kStandard},
    {0x18C, kStandard, kStandard},       {0x17C, kAlternative, kAlternative},
    {0x178, kAlternative, kAlternative}, {0x158, kAlways, kAlways},
    {0x144, kAlternative, kAlternative}, {0x10B, kAlways, kAlternative},
    {0x10C, kAlways, kAlternative},      {0x10D, kAlways, kAlternative},
    {0x10E, kAlways, kAlternative},      {0x10A, kAlways, kAlternative},
    {0x10F, kAlways, kAlternative},      {0x100A, kAlways, kAlways},
    {0x1012, kAlways, kAlways},          {0x100F, kAlways, kAlways},
    {0x1010, kAlways, kAlways},          {0x1011, kAlways, kAlways},
    {0x1025, kAlternative, kAlternative}, {0x100E, kAlways, kAlways},
    {0x1015, kAlways, kAlways},          {0x100D, kAlways, kAlways},
    {0x100C, kAlways, kAlways},          {0x1001, kAlways, kAlways},
};

// For kStandard the inner comparison is false, so the result is true exactly when alternative is
// false.
bool Holds(When w, bool alternative) {
  return w == kAlways || (w == kAlternative) == alternative;
}

// Must agree with the patterns in RecordingBackend: 0x100A gives 0xE000000A, and 0x10A gives
// 0xD000000A because the backend sees the low byte of the index.
uint32_t HardwareValue(uint32_t reg) {
  if (reg >= 0x1000) return 0xE0000000u | (reg - 0x1000);
  if (reg >= 0x10A && reg <= 0x10F) return 0xD0000000u | (reg - 0x100);
  return 0xC0000000u | reg;
}

constexpr uint8_t kStale = 0xEE;  // what the reply held before the call
constexpr uint32_t kStaleDword = 0xEEEEEEEE;

class TableInformation : public ::testing::Test {
 protected:
  TableInformation() {
    auto backend = std::make_unique<RecordingBackend>();
    // Taken before the move hands ownership to ctx.hw; it stays valid as long as ctx.hw keeps that
    // backend.
    hw = backend.get();
    ctx.hw = std::make_unique<HwAccess>(ctx, std::move(backend));
    std::memset(&request, 0, sizeof request);
    reply = std::make_unique<DiagReply>();
    // The fill has to come before the message is set, or it would wipe the host text that the
    // notes are appended to.
    std::memset(reply.get(), kStale, sizeof *reply);
    SetText(reply->message, "Host text.");
  }

  void UseAlternativeHardware() { ctx.adapter.flags[FamilyB] = 1; }

  int16_t Run(const ImageBuilder& image) {
    // Names of parameterised tests contain a slash, which would act as a directory separator in
    // the path. Two runs within one test reuse the same file.
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    for (char& ch : name)
      if (ch == '/') ch = '_';
    const std::string path = ::testing::TempDir() + "vrx_table_info_" + name + ".rom";
    // A fatal ASSERT cannot be used here, because it returns without a value and this function
    // must return one.
    EXPECT_TRUE(image.WriteFile(path));
    return RunPath(path);
  }
  int16_t RunPath(const std::string& path) {
    SetText(request.image_path, path);
    return TableInformationOperation(ctx, nullptr, request, *reply);
  }
  std::string Message() const { return std::string(FieldText(reply->message)); }

  test::FakePlatform platform;
  Context ctx{platform};
  RecordingBackend* hw = nullptr;
  DiagRequest request;
  std::unique_ptr<DiagReply> reply;
};

struct Layouts {
  bool table_alternative, hardware_alternative;
};

// Uses WithParamInterface because TestWithParam would bring in a second testing::Test base.
class TableInformationSlots : public TableInformation,
                              public ::testing::WithParamInterface<Layouts> {};

TEST_P(TableInformationSlots, EverySlotAtItsOffset) {
  const Layouts l = GetParam();
  if (l.hardware_alternative) UseAlternativeHardware();
  ASSERT_EQ(Run(TableImage(l.table_alternative ? kAlternativeConfig : kStandardConfig)), 0)
      << Message();
  const DiagReply& r = *reply;

  for (int s = 0; s < 30; ++s) {
    SCOPED_TRACE(testing::Message() << "slot " << s);
    const SlotRow& row = kSlots[s];
    const bool pll = row.reg >= 0x1000;
    // A slot outside the layout expects zero for value and masks but stale bytes for its count.
    // 0x184 in the standard layout is searched without success, so it expects a real 0.
    const TableResult want = Holds(row.table, l.table_alternative) ? kExpected.at(row.reg)
                                                                   : TableResult{0, 0, 0, -1};
    EXPECT_EQ(Dword(r, Split(s, 9312, 9468)), want.value);
    // PLL slots report zero masks even where a masked write matched, as for index 0x0A.
    EXPECT_EQ(Dword(r, Split(s, 9364, 9536)), pll ? 0 : want.and_mask);
    EXPECT_EQ(Dword(r, Split(s, 9416, 9604)), pll ? 0 : want.or_mask);
    EXPECT_EQ(Dword(r, 15944 + 4 * s),
              want.count < 0 ? kStaleDword : static_cast<uint32_t>(want.count));
    EXPECT_EQ(Dword(r, 14800 + 4 * s),
              Holds(row.hardware, l.hardware_alternative) ? HardwareValue(row.reg) : kStaleDword);
  }

  // Memory reset block and configuration text.
  uint16_t mode[3];
  // The values start at 16064 and the masks 2048 bytes later, which leaves room for 1024 entries.
  // The third element must be zero although the reply began as 0xEE, so unused entries have to be
  // cleared.
  std::memcpy(mode, reinterpret_cast<const uint8_t*>(&r) + 16064, sizeof mode);
  EXPECT_EQ(mode[0], 0x1234);
  EXPECT_EQ(mode[1], 0xABCD);
  EXPECT_EQ(mode[2], 0);
  const uint8_t* masks = reinterpret_cast<const uint8_t*>(&r) + 18112;
  EXPECT_EQ(masks[0], 0x07);
  EXPECT_EQ(masks[1], 0x03);
  EXPECT_EQ(masks[2], 0x00);
  EXPECT_EQ(Text(r, 14920), l.table_alternative ? kAlternativeConfig : kStandardConfig);
}

INSTANTIATE_TEST_SUITE_P(Layouts, TableInformationSlots,
                         ::testing::Values(Layouts{false, false}, Layouts{false, true},
                                           Layouts{true, false}, Layouts{true, true}),
                         [](const auto& info) {
                           return std::string(info.param.table_alternative ? "AltTable"
                                                                           : "StdTable") +
                                  (info.param.hardware_alternative ? "AltHw" : "StdHw");
                         });

TEST_F(TableInformation, HardwareIsReadInOrder) {
  const std::vector<std::string> plls = {"pll 0A", "pll 12", "pll 0F", "pll 10", "pll 11",
                                         "pll 0E", "pll 15", "pll 0D", "pll 0C", "pll 01"};
  // Read order is not slot order: 0x178 of slot 4 is read before 0x140 of slot 2. The registers
  // tied to one layout come first, then the three common ones, then the common PLL indexes.
  std::vector<std::string> standard = {"reg 144", "reg 178", "reg 17C", "reg 180", "reg 184",
                                       "reg 18C", "reg 140", "reg 154", "reg 158"};
  standard.insert(standard.end(), plls.begin(), plls.end());
  ASSERT_EQ(Run(TableImage()), 0);
  EXPECT_EQ(hw->reads, standard);

  std::vector<std::string> alternative = {"reg 18C", "reg 17C", "reg 178", "reg 144", "ind 0A",
                                          "ind 0B",  "ind 0C",  "ind 0D",  "ind 0E",  "ind 0F",
                                          "pll 25",  "reg 140", "reg 154", "reg 158"};
  alternative.insert(alternative.end(), plls.begin(), plls.end());
  hw->reads.clear();
  UseAlternativeHardware();
  // The image keeps its standard configuration, so the new order comes from the adapter flag
  // alone.
  ASSERT_EQ(Run(TableImage()), 0);
  EXPECT_EQ(hw->reads, alternative);
}

// --- TV and multimedia tables ----------------------------------------------------------

TEST_F(TableInformation, TvAndMultimediaTables) {
  ImageRecipe described;
  described.tv->chip = 'N';
  // The low half selects the text, so 0x12 is reported as 0x02 (PAL). The supported value below is
  // a bit set: 0x05 has bits 0 and 2, giving NTSC and PAL-M.
  described.tv->standard = 0x12;
  described.tv->supported = 0x05;
  described.tv->length = 16;
  ImageBuilder image(described);
  test::PlaceInitTables(image, Tables());
  ASSERT_EQ(Run(image), 0) << Message();

  const DiagReply& r = *reply;
  EXPECT_EQ(Dword(r, 9672), 1u);
  std::string dump;
  // Read back from the built image, so the expectation follows what the builder wrote. Sixteen
  // bytes at three characters each make the 48 checked below.
  for (uint32_t i = 0; i < 16; ++i) dump += Printf("%02X ", image.Byte(described.tv->offset + i));
  EXPECT_EQ(Text(r, 9676), dump);
  EXPECT_EQ(Text(r, 9676).size(), 48u);
  EXPECT_EQ(Text(r, 10700), "\"N\" (TV out chip not found)");
  EXPECT_EQ(Text(r, 11724), "0x05 ( NTSC PAL-M )");
  EXPECT_EQ(Text(r, 12748), "0x02 (PAL)");
  EXPECT_EQ(Dword(r, 13772), 1u);
  EXPECT_EQ(Text(r, 13776), "10 21 32 43 54 65 76 87 98 A9 BA CB ");
  EXPECT_EQ(Message(), "Host text.");
}

TEST_F(TableInformation, TvTableTexts) {
  struct Case {
    // Standard 0x0C has no name and leaves empty brackets, 0xF8 reduces to 0x08, and 0 reads as
    // not supported. Supported bits are listed from bit 0, NTSC, up to bit 7, PAL-N.
    uint8_t chip, standard, supported;
    const char *chip_text, *default_text, *supported_text;
  } cases[] = {
      {'T', 0x0C, 0x00, "\"T\" (TV out chip present)", "0x0C ()", "0x00 ( )"},
      {'X', 0x00, 0xFF, "", "0x00 (TV not supported)",
       "0xFF ( NTSC PAL PAL-M PAL-60 NTSC-J SCART-PAL PAL-CN PAL-N )"},
      {'T', 0xF8, 0x80, "\"T\" (TV out chip present)", "0x08 (PAL-N)", "0x80 ( PAL-N )"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.default_text);
    ImageRecipe described;
    described.tv->chip = c.chip;
    described.tv->standard = c.standard;
    described.tv->supported = c.supported;
    ImageBuilder image(described);
    test::PlaceInitTables(image, Tables());
    std::memset(reply->tv_out_chip, kStale, sizeof reply->tv_out_chip);  // must be cleared
    ASSERT_EQ(Run(image), 0) << Message();
    EXPECT_EQ(Text(*reply, 10700), c.chip_text);
    EXPECT_EQ(Text(*reply, 12748), c.default_text);
    EXPECT_EQ(Text(*reply, 11724), c.supported_text);
  }
}

TEST_F(TableInformation, NoTvNoMultimediaAppendsBothNotes) {
  ImageRecipe described;
  described.tv.reset();
  described.multimedia.clear();
  ImageBuilder image(described);
  test::PlaceInitTables(image, Tables());
  std::memset(&reply->tv_table_present, kStale, 4);
  // Missing TV and multimedia tables are no failure: the call returns 0 and adds one line for each
  // to the host's text.
  ASSERT_EQ(Run(image), 0);
  EXPECT_EQ(Message(),
            "Host text.\nThis BIOS has no TV support.\nThis BIOS has no Multimedia support.");
  EXPECT_EQ(Dword(*reply, 9672), 0u);
  EXPECT_EQ(Dword(*reply, 13772), 0u);
  EXPECT_EQ(Text(*reply, 9676), "");
  EXPECT_EQ(Text(*reply, 13776), "");
}

// --- failures ---------------------------------------------------------------------------

TEST_F(TableInformation, FailuresReplaceTheMessage) {
  struct Case {
    const char* name;
    void (*damage)(ImageBuilder&);
    const char* message;
    bool slots_filled;  // the register slots were written before the failure
  } cases[] = {
      {"not an image", [](ImageBuilder& i) { i.SetByte(0, 0x00); },
       "Error in accessing buffer image.", false},
      {"2nd block revision",
       [](ImageBuilder& i) { i.SetByte(0x1200, 17); },
       "Wrong revision of 2nd init block!\n", false},
      {"TV signature",
       [](ImageBuilder& i) { i.SetByte(0x0440, '#'); },
       "Could not get TV Info Table pointer!", true},
      {"multimedia length",
       [](ImageBuilder& i) { i.SetByte(0x0460, 11); },
       "Could not get Multimedia Info Table pointer!", true},
      {"multimedia length after no TV",
       [](ImageBuilder& i) {
         // A zero header word takes the path without TV, which has a note of its own; the later
         // multimedia failure must still replace the whole message.
         i.SetHeaderWord(test::header::kTvTable, 0);
         i.SetByte(0x0460, 13);
       },
       "Could not get Multimedia Info Table pointer!", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImageBuilder image = TableImage();
    c.damage(image);
    // The previous case left its error here. Without the reset, the last case would find its
    // expected text already in place, since the case before it ends with the same message.
    SetText(reply->message, "Host text.");
    EXPECT_EQ(Run(image), 1);
    EXPECT_EQ(Message(), c.message);
    // The first two cases fail before the register slots are filled, so the cleared 0 shows. TV
    // and multimedia are handled later, when 0xA140 is already in place.
    EXPECT_EQ(Dword(*reply, 9312 + 4 * 2), c.slots_filled ? 0xA140u : 0u);  // slot 2: 0x140
  }
}

TEST_F(TableInformation, MissingFile) {
  EXPECT_EQ(RunPath(::testing::TempDir() + "vrx_no_such_image.rom"), 1);
  EXPECT_EQ(Message(), "File open error.");
  EXPECT_EQ(Dword(*reply, 9312), 0u);  // cleared before the file is opened
  EXPECT_EQ(Dword(*reply, 14800), kStaleDword);
}

// An earlier image's chip family and memory reset entries must not leak
// into the report of the next one.
TEST_F(TableInformation, EarlierImageLeavesNothingBehind) {
  InitTablesLayout many = Tables();
  many.reset_entries = {ResetEntry(1, 0x1111), ResetEntry(2, 0x2222), ResetEntry(3, 0x3333)};
  ImageRecipe alt;
  alt.config_text = kAlternativeConfig;
  ImageBuilder first(alt);
  test::PlaceInitTables(first, many);
  // Both runs share ctx and the reply, so leftovers in either could reach the second report.
  ASSERT_EQ(Run(first), 0);
  ASSERT_EQ(Dword(*reply, 9312 + 4 * 12), 0xA144u);  // slot 12: alternative 0x144

  InitTablesLayout one = Tables();
  one.reset_entries = {ResetEntry(9, 0x9999)};
  ImageBuilder second;  // standard configuration text
  test::PlaceInitTables(second, one);
  ASSERT_EQ(Run(second), 0);
  EXPECT_EQ(Dword(*reply, 9312 + 4 * 0), 0xA144u);  // slot 0: standard 0x144
  // A chip family kept from the first image would put 0xA144 here instead of in slot 0.
  EXPECT_EQ(Dword(*reply, 9312 + 4 * 12), 0u);
  uint16_t mode[2];
  std::memcpy(mode, reinterpret_cast<const uint8_t*>(reply.get()) + 16064, sizeof mode);
  EXPECT_EQ(mode[0], 0x9999);
  // The first image had 0x2222 in this position.
  EXPECT_EQ(mode[1], 0);
}

}  // namespace
}  // namespace vrx
