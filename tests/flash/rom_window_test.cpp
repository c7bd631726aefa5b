// ROM window steps on a plain in-memory back end: what reaches the registers
// and configuration space when the window is opened and closed, the ASIC
// entry and flash-part lookups, and the write-protect test on a window that
// does or does not take plain writes.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "config/config_tables.h"
#include "flash/rom_window.h"
#include "support/fake_backend.h"
#include "support/fake_platform.h"

namespace vrx {
namespace {

using test::FakeBackend;
using test::FakePlatform;
using test::VectorWindow;

// Checks the ROM window functions by filling configuration tables by hand, presetting registers
// and configuration space in the in-memory back end, calling one step and comparing what is left
// behind. The tests share one context: its tables hold the board entries, its interface flag says
// parallel or serial, and its access mode records whether the window is open. An open has to be
// followed by a close before the next open is accepted. Board entries are passed to the steps by
// index, so the order in which a test adds them matters.
AsicEntry& AddAsic(ConfigTables& t, const char* kind, uint16_t id, uint16_t mask,
                   const char* name) {
  AsicEntry& e = t.asics[t.asic_count++];
  std::memset(&e, 0, sizeof e);
  std::strncpy(e.kind, kind, sizeof e.kind);
  e.device_mask = mask;
  // The id is stored already masked, so a lookup has to mask the device's id before comparing:
  // 0x7A13 AND 0xFFF0 gives 0x7A10 and matches an entry added as 0x7A10.
  e.device_id = id & mask;
  // The entry was zeroed above, so copying one byte less than the field leaves the name
  // terminated.
  std::strncpy(e.name, name, sizeof e.name - 1);
  e.rom_param1 = 0xFFFF;
  return e;
}

// Each step is one column across five rows. Opening writes the value; closing writes (contents
// found at open AND keep) OR restore, and a keep of 0 leaves the register as opened.
void AddInitStep(AsicEntry& e, uint32_t reg, uint32_t mask, uint32_t value, uint32_t keep,
                 uint32_t restore) {
  const uint32_t i = e.init_count++;
  e.init_reg[0][i] = reg;
  e.init_reg[1][i] = mask;
  e.init_reg[2][i] = value;
  e.init_reg[3][i] = keep;
  e.init_reg[4][i] = restore;
}

// Entries are appended in call order, which decides the result when an id occurs twice.
void AddRom(ConfigTables& t, uint16_t id, const char* name, uint32_t size) {
  FlashRomEntry& r = t.roms[t.rom_count++];
  r.rom_id = id;
  std::strncpy(r.name, name, sizeof r.name - 1);
  r.size = size;
  r.param = 0;
}

class RomWindowTest : public ::testing::Test {
 protected:
  RomWindowTest() : ctx(platform), fake(test::InstallFakeBackend(ctx)) {
    ctx.config = std::make_unique<ConfigTables>();
    ctx.is_nt = true;
    rom.assign(0x10000, 0x00);
    // The 0x55 0xAA signature is what lets an open accept this window as it stands; without it the
    // ROM is mapped again.
    rom[0] = 0x55;
    rom[1] = 0xAA;
    rom[2] = 0x60;
    // The window works on the fixture's vector itself, so a test can change the ROM's contents
    // after this point and sees window writes in the vector.
    ctx.rom_memory = std::make_unique<VectorWindow>(rom);
  }

  // The type goes into bits 20 to 23 with the bits on both sides set: type 11 gives 0x0FB0000F. A
  // reader that masks too widely would return a wrong type.
  void SetRomType(uint8_t type) { fake.registers[0xE4] = 0x0F00000Fu | uint32_t(type) << 20; }

  // Members are constructed in this order: the context needs the platform, and the back end is
  // installed into the context.
  FakePlatform platform;
  Context ctx;
  FakeBackend& fake;
  std::vector<uint8_t> rom;
};

TEST_F(RomWindowTest, RomTypeNamesInterfaceAndSerialSize) {
  struct Case { uint8_t type; const char* name; bool parallel; uint32_t size; } cases[] = {
      {0, "No ROM", true, 0},          {3, "No ROM", true, 0},
      {4, "Parallel", true, 0},        {5, "ATMEL", false, 0x20000},
      {6, "ST", false, 0x20000},       {7, "NEXFLASH", false, 0x20000},
      {8, "Parallel", true, 0},        {9, "AT25F1024", false, 0x20000},
      {10, "AT45DB011", false, 0x20000}, {11, "ST M25P10", false, 0x20000},
      {12, "ST M25P05", false, 0x10000}, {13, "No ROM", true, 0},
      {14, "Parallel", true, 0},       {15, "ISSI NX25F011B", false, 0x20000}};
  for (const Case& c : cases) {
    SetRomType(c.type);
    // This call has to come before the interface check below, because it sets the context's
    // parallel flag as well as returning the type.
    EXPECT_EQ(ReadRomType(ctx), c.type);
    EXPECT_STREQ(FlashTypeName(c.type), c.name);
    EXPECT_EQ(ctx.is_parallel, c.parallel) << int(c.type);
    EXPECT_EQ(SerialFlashSize(c.type), c.size) << int(c.type);
  }
}

TEST_F(RomWindowTest, AsicEntryMatchesMaskedIdAndInterfaceKind) {
  AddAsic(*ctx.config, "asic_sf", 0x7B10, 0xFFFF, "Other serial");
  AddAsic(*ctx.config, "asic", 0x7A10, 0xFFF0, "Parallel one");
  AddAsic(*ctx.config, "ASIC_SF", 0x7A10, 0xFFF0, "Serial one");
  struct Case { uint16_t device; uint8_t type; int expected; } cases[] = {
      {0x7A13, 11, 2},  // serial strap: the asic_sf entry, kind compared case-blind
      {0x7A13, 4, 1},   // parallel strap: the asic entry
      {0x7A13, 13, 1},  // "No ROM" counts as parallel
      {0x7B10, 11, 0},
      {0x7B10, 4, 3},   // no parallel entry for this device: the count
      {0x7C10, 11, 3}};
  for (const Case& c : cases) {
    ctx.adapter.device_id = c.device;
    SetRomType(c.type);
    // The strap register is set but not read by the test, so the lookup has to find the interface
    // kind itself. A result equal to the number of entries, 3 here, means no match and must not be
    // used as an index.
    EXPECT_EQ(MatchAsicEntry(ctx), c.expected) << std::hex << c.device << " type " << int(c.type);
  }
}

// Name and size both come from the first entry with the id, and an unknown id gives a null name
// and size 0.
TEST_F(RomWindowTest, FlashPartLookupTakesTheFirstEntry) {
  AddRom(*ctx.config, 0xB5BF, "SST39SF010A", 0x20000);
  AddRom(*ctx.config, 0xB5BF, "Duplicate", 0x10000);
  AddRom(*ctx.config, 0xD51F, "AT29C010A", 0x20000);
  EXPECT_STREQ(FlashRomName(ctx, 0xB5BF), "SST39SF010A");
  EXPECT_EQ(FlashRomSize(ctx, 0xB5BF), 0x20000u);
  EXPECT_EQ(FlashRomSize(ctx, 0xD51F), 0x20000u);
  EXPECT_EQ(FlashRomName(ctx, 0xBFB5), nullptr);  // bytes the other way round
  EXPECT_EQ(FlashRomSize(ctx, 0xBFB5), 0u);
}

TEST_F(RomWindowTest, OpenAppliesStepsAndCloseUndoesThem) {
  AsicEntry& e = AddAsic(*ctx.config, "asic", 0x7A10, 0xFFFF, "Board");
  AddInitStep(e, 0x40, 0xFFFFFFFF, 0x11, 0xFF00, 0x05);  // the mask from the file is not used
  AddInitStep(e, 0x44, 0, 0x22, 0, 0);                    // keep 0: left as opened
  e.end_reg[0][0] = 0x48;
  e.end_reg[1][0] = 0xFFFFFFFF;
  e.end_reg[2][0] = 0x33;
  e.end_count = 1;
  fake.registers[0x40] = 0xABCD1234;
  fake.registers[0x44] = 0x5555;
  fake.registers[0x48] = 0x77;
  fake.registers[0x30] = 0x00001080;
  fake.config[0x04] = 0x02B00005;
  fake.config[0x30] = 0x000C0000;
  ctx.snapshot.pci_command = 0x0005;
  ctx.snapshot.pci_rom_bar = 0x000C0000;
  ctx.is_parallel = true;

  MemoryWindow* window = nullptr;
  const uint32_t before = platform.now_ms;
  ASSERT_TRUE(SetupRomAccess(ctx, 0, &window, 1).ok());
  EXPECT_EQ(window, ctx.rom_memory.get());
  EXPECT_GE(platform.now_ms - before, 1000u);
  EXPECT_EQ(fake.config[0x04], 0x02B00007u);  // memory space on, status half untouched
  EXPECT_EQ(fake.config[0x30], 0x000C0001u);  // decode on
  EXPECT_EQ(fake.registers[0x40], 0x11u);
  EXPECT_EQ(fake.registers[0x44], 0x22u);
  EXPECT_EQ(fake.registers[0x30], 0x00001080u);  // parallel: the serial decode bit stays

  EXPECT_EQ(SetupRomAccess(ctx, 0, &window, 1).text, "SetupAccess() fail");

  ASSERT_TRUE(SetupRomAccess(ctx, 0, nullptr, 0).ok());
  EXPECT_EQ(fake.registers[0x40], 0x1205u);  // (0xABCD1234 AND 0xFF00) OR 5
  EXPECT_EQ(fake.registers[0x44], 0x22u);
  EXPECT_EQ(fake.registers[0x48], 0x33u);
  EXPECT_EQ(fake.config[0x30], 0x000C0000u);  // the base register as found
  EXPECT_EQ(ctx.rom_access.mode, 0);
  EXPECT_TRUE(SetupRomAccess(ctx, 0, nullptr, 0).ok());  // closing twice is harmless
  EXPECT_EQ(fake.registers[0x48], 0x33u);
}

TEST_F(RomWindowTest, SerialOpenClearsTheSerialDecodeBit) {
  AddAsic(*ctx.config, "asic_sf", 0x7A10, 0xFFFF, "Board");
  fake.registers[0x30] = 0x0000F0F0;
  ctx.is_parallel = false;
  MemoryWindow* window = nullptr;
  ASSERT_TRUE(SetupRomAccess(ctx, 0, &window, 1).ok());
  EXPECT_EQ(fake.registers[0x30], 0x0000E0F0u);
}

TEST_F(RomWindowTest, RomParameterCheckRefusesABoardWithoutFlash) {
  AsicEntry& e = AddAsic(*ctx.config, "asic", 0x7A10, 0xFFFF, "Board");
  AddInitStep(e, 0x40, 0, 0x11, 0, 0);
  e.rom_param1 = 0x50;
  e.rom_param2 = 0xF0;
  e.rom_param3 = 0x30;
  fake.config[0x04] = 0x0005;
  ctx.snapshot.pci_command = 0x0005;
  fake.registers[0x40] = 0x99;

  fake.registers[0x50] = 0x2F;  // (0x2F AND 0xF0) = 0x20
  MemoryWindow* window = nullptr;
  EXPECT_EQ(SetupRomAccess(ctx, 0, &window, 1).text, "Flash not detected");
  EXPECT_EQ(fake.config[0x04], 0x0005u);
  EXPECT_EQ(fake.registers[0x40], 0x99u);
  EXPECT_EQ(ctx.rom_access.mode, 0);

  EXPECT_TRUE(SetupRomAccess(ctx, 0, &window, 2).ok());  // bit 0 of the mode clear: no check
  SetupRomAccess(ctx, 0, nullptr, 0);
  fake.registers[0x50] = 0x3F;
  EXPECT_TRUE(SetupRomAccess(ctx, 0, &window, 1).ok());
}

TEST_F(RomWindowTest, RomThatStaysHiddenIsAMappingError) {
  AddAsic(*ctx.config, "asic", 0x7A10, 0xFFFF, "Board");
  std::fill(rom.begin(), rom.end(), 0xFF);  // no signature: the ROM is moved and mapped again
  fake.rom.assign(0x10000, 0xFF);            // and still reads as nothing there
  fake.config[0x30] = 0x000C0000;
  ctx.snapshot.pci_rom_bar = 0x000C0000;
  MemoryWindow* window = nullptr;
  EXPECT_EQ(SetupRomAccess(ctx, 0, &window, 1).text, "Rom mapping error");
  EXPECT_EQ(fake.config[0x30], 0x000C0000u);
  EXPECT_EQ(ctx.rom_access.mode, 0);
}

TEST_F(RomWindowTest, WindowWithoutSignatureIsReplacedByTheNewMapping) {
  AddAsic(*ctx.config, "asic", 0x7A10, 0xFFFF, "Board");
  rom[0] = 0x00;
  fake.rom = {0x55, 0xAA, 0x01};
  MemoryWindow* window = nullptr;
  ASSERT_TRUE(SetupRomAccess(ctx, 0, &window, 1).ok());
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window, ctx.rom_memory.get());
  EXPECT_EQ(window->Read8(2), 0x01);
  EXPECT_NE(ctx.snapshot.rom_window, 0u);
}

// Enable steps overwrite whole registers without merging old bits, and disabling runs its own list
// instead of undoing them: 0x64 has no disable step and stays 0x0202.
TEST_F(RomWindowTest, WriteStepsReplaceTheRegisters) {
  AsicEntry& e = AddAsic(*ctx.config, "asic", 0x7A10, 0xFFFF, "Board");
  e.wr_en[0][0] = 0x60; e.wr_en[1][0] = 0xFFFFFFFF; e.wr_en[2][0] = 0x0101;
  e.wr_en[0][1] = 0x64; e.wr_en[1][1] = 0xFFFFFFFF; e.wr_en[2][1] = 0x0202;
  e.wr_en_count = 2;
  e.wr_dis[0][0] = 0x60; e.wr_dis[1][0] = 0xFFFFFFFF; e.wr_dis[2][0] = 0x0400;
  e.wr_dis_count = 1;
  fake.registers[0x60] = 0xF0F0;
  fake.registers[0x64] = 0x0F0F;
  ApplyWriteEnable(ctx, 0);
  EXPECT_EQ(fake.registers[0x60], 0x0101u);
  EXPECT_EQ(fake.registers[0x64], 0x0202u);
  ApplyWriteDisable(ctx, 0);
  EXPECT_EQ(fake.registers[0x60], 0x0400u);
  EXPECT_EQ(fake.registers[0x64], 0x0202u);
}

// A window over a part that ignores every plain write.
class ReadOnlyWindow : public VectorWindow {
 public:
  using VectorWindow::VectorWindow;
  void Write8(uint32_t, uint8_t) override {}
};

// A result of 1 means the writes did not land, 0 that they did. In the second case the changed
// bytes stay in the part, so putting the image back is left to the caller.
TEST_F(RomWindowTest, WriteProtectTestTellsWhetherPlainWritesLand) {
  for (uint32_t i = 3; i < rom.size(); ++i) rom[i] = static_cast<uint8_t>(i * 7);
  const std::vector<uint8_t> original = rom;

  ReadOnlyWindow protected_part(rom);
  EXPECT_EQ(WriteProtectTest(ctx, protected_part, 0x6000), 1);
  EXPECT_EQ(rom, original);

  VectorWindow open_part(rom);
  EXPECT_EQ(WriteProtectTest(ctx, open_part, 0x6000), 0);
  EXPECT_EQ(rom[0], 0xAA);  // every third byte complemented
  EXPECT_EQ(rom[1], original[1]);
  EXPECT_EQ(rom[3], static_cast<uint8_t>(~original[3]));
  // 0x6000 is a multiple of three, so it is the very next byte the test would complement if it ran
  // one step too far.
  EXPECT_EQ(rom[0x6000], original[0x6000]);  // nothing past the length
}

}  // namespace
}  // namespace vrx
