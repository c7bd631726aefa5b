// The NT driver's wire format, byte for byte, and the adapter behind it.
#include <gtest/gtest.h>

#include "sim/nt_driver.h"
#include "sim_fixtures.h"

namespace vrx::sim::testing {
namespace {

// Request codes passed to Control. The six read and write codes take their input through Reg; the
// other three have layouts of their own.
constexpr uint32_t kRead32 = 0x9c40648c, kRead16 = 0x9c406490, kRead8 = 0x9c406494;
constexpr uint32_t kWrite32 = 0x9c406498, kWrite16 = 0x9c40649c, kWrite8 = 0x9c4064a0;
constexpr uint32_t kConfig = 0x9c406510, kMap = 0x9c406518, kDeviceId = 0x9c4064d8;

// Builds a simulated adapter with a driver on top and wraps the raw request buffers. Tests act
// through the driver and then check the result either with another request or by peeking into hw_
// behind the driver's back.
class NtDriverTest : public ::testing::Test {
 protected:
  // The default argument gives TEST_F the default constructor it needs, while a derived fixture
  // can still pass its own board.
  explicit NtDriverTest(BoardConfig board = {}) : hw_(board), driver_(hw_.adapter) {}

  struct Answer {
    bool ok;
    std::vector<uint8_t> out;
    uint32_t returned;
  };
  // The output is filled with 0xCC and the count with 0xDEAD beforehand, so a byte or count that
  // the driver failed to write shows up as a wrong value and does not pass as zero.
  Answer Send(uint32_t code, std::vector<uint8_t> in, uint32_t out_size) {
    Answer a{false, std::vector<uint8_t>(out_size, 0xCC), 0xDEAD};
    a.ok = driver_.Control(code, in.data(), static_cast<uint32_t>(in.size()), a.out.data(),
                           out_size, &a.returned);
    return a;
  }
  // Register requests: a 256-byte input, offset then value.
  Answer Reg(uint32_t code, uint32_t offset, uint32_t out_size, uint32_t value = 0) {
    return Send(code, Words({offset, value}, 256), out_size);
  }
  // Joins the answer's bytes lowest first. The i < 4 limit keeps the shift below 32 bits however
  // large the output is. These helpers use EXPECT because ASSERT cannot be used in a function that
  // returns a value.
  uint32_t Read(uint32_t code, uint32_t offset, uint32_t out_size) {
    Answer a = Reg(code, offset, out_size);
    EXPECT_TRUE(a.ok);
    EXPECT_EQ(a.returned, out_size);
    uint32_t value = 0;
    for (uint32_t i = 0; i < out_size && i < 4; ++i) value |= static_cast<uint32_t>(a.out[i]) << (8 * i);
    return value;
  }
  // A read request is two dwords, function and register, and the value comes back in the first
  // dword of the answer, over the function number.
  uint32_t ConfigRead(uint32_t function, uint32_t reg) {
    Answer a = Send(kConfig, Words({function, reg}), 8);
    EXPECT_TRUE(a.ok);
    EXPECT_EQ(a.returned, 8u);
    return Get32(a.out, 0);
  }
  void ConfigWrite(uint32_t function, uint32_t reg, uint32_t value) {
    EXPECT_TRUE(Send(kConfig, Words({function, reg, value}), 12).ok);
  }
  // Returns the address the driver chose for the physical range. It is not a pointer: it has to go
  // to Memory to get a window that can be read.
  uint32_t Map(uint32_t physical, uint32_t length) {
    Answer a = Send(kMap, Words({physical, length}), 4);
    EXPECT_TRUE(a.ok);
    return Get32(a.out, 0);
  }
  // Opens a window over a full 128 KiB ROM range. It succeeds even where nothing decodes at that
  // address; reads then give 0xFF.
  std::unique_ptr<MemoryWindow> RomAt(uint32_t physical) {
    return driver_.Memory(Map(physical, 0x20000), 0x20000);
  }

  // Must stay declared before driver_, since members are built in declaration order and driver_ is
  // constructed from hw_.adapter.
  TestAdapter hw_;
  NtDriver driver_;
};

TEST_F(NtDriverTest, RegisterReadsAndWritesAtEveryWidth) {
  // Memory-mapped sizes (1/2/4 out for reads, 2/4/8 for writes) and the
  // I/O-sized ones (4 and 8) reach the same register.
  EXPECT_TRUE(Reg(kWrite32, 0x158, 8, 0x11223344).ok);
  // The bytes from 0x158 up are 44 33 22 11, so the word at 0x15A is 0x1122 and the byte at 0x159
  // is 0x33.
  EXPECT_EQ(Read(kRead32, 0x158, 4), 0x11223344u);
  EXPECT_EQ(Read(kRead16, 0x15A, 2), 0x1122u);
  EXPECT_EQ(Read(kRead8, 0x159, 1), 0x33u);
  EXPECT_EQ(Read(kRead8, 0x159, 4), 0x33u);
  EXPECT_EQ(Read(kRead16, 0x158, 4), 0x3344u);
  EXPECT_TRUE(Reg(kWrite8, 0x15B, 2, 0xA5).ok);
  EXPECT_TRUE(Reg(kWrite16, 0x158, 4, 0xBEEF).ok);
  EXPECT_TRUE(Reg(kWrite8, 0x15A, 8, 0x1FF).ok);  // only the low byte is a byte write
  // The three writes replace all four bytes: 0xA5 on top, 0xFF from 0x1FF below it, and 0xBEEF in
  // the low half.
  EXPECT_EQ(Read(kRead32, 0x158, 4), 0xA5FFBEEFu);

  Answer a = Reg(kRead8, 0x15B, 4);
  EXPECT_EQ(a.returned, 4u);
  // A narrow read with a 4-byte output clears the upper bytes; none of the 0xCC fill may remain.
  EXPECT_EQ(a.out, (std::vector<uint8_t>{0xA5, 0, 0, 0}));
}

TEST_F(NtDriverTest, RejectsMalformedRequests) {
  struct Case {
    const char* what;
    uint32_t code;
    std::vector<uint8_t> in;
    uint32_t out_size;
  };
  // Each row breaks one rule of the format. For example, a 4-byte read at 0xFFFE would end at
  // 0x10002, past the 64 KiB aperture, and a configuration request must be 8 or 12 bytes long, so
  // 16 is refused.
  const Case cases[] = {
      {"short register input", kRead32, Words({0x158}, 8), 4},
      {"read8 with out 2", kRead8, Words({0x158}, 256), 2},
      {"read32 with out 8", kRead32, Words({0x158}, 256), 8},
      {"write8 with out 1", kWrite8, Words({0x158, 1}, 256), 1},
      {"write32 with out 4", kWrite32, Words({0x158, 1}, 256), 4},
      {"offset past the aperture", kRead32, Words({0xFFFE}, 256), 4},
      {"unknown code", 0x9c4064dc, Words({0}, 256), 4},
      {"unknown function", kConfig, Words({0xB10E, 0}), 8},
      {"function below the service", kConfig, Words({0x0003, 0}), 8},
      {"write without a value", kConfig, Words({0xB10B, 0x30}), 8},
      {"unaligned word read", kConfig, Words({0xB109, 0x31}), 8},
      {"register past the header", kConfig, Words({0xB108, 0x100}), 8},
      {"snapshot with a short output", kConfig, Words({0xB107, 0}, 12), 64},
      {"config input of 16", kConfig, Words({0xB108, 0, 0, 0}), 16},
      {"map with a 12-byte input", kMap, Words({0xDFEC0000, 0xFFFF, 0}), 4},
      {"map of length 0", kMap, Words({0xDFEC0000, 0}), 4},
      {"device id with out 8", kDeviceId, Words({}, 256), 8},
      {"device id with a short input", kDeviceId, Words({}, 4), 4},
  };
  for (const Case& c : cases) {
    Answer a = Send(c.code, c.in, c.out_size);
    EXPECT_FALSE(a.ok) << c.what;
    EXPECT_EQ(driver_.LastError(), 87u) << c.what;
    // A refused request still writes the count, replacing the 0xDEAD set by Send.
    EXPECT_EQ(a.returned, 0u) << c.what;
  }
  // Two of the rows are writes of 1 to this register, so zero here shows that sizes are checked
  // before anything is stored.
  EXPECT_EQ(hw_.adapter->PeekRegister(0x158), 0u);
}

// The function number selects direction and width: 0xB108, 0xB109 and 0xB10A read a byte, word or
// dword, and 0xB10B, 0xB10C and 0xB10D write the same widths.
TEST_F(NtDriverTest, ConfigurationServiceReadsWritesAndEchoes) {
  EXPECT_EQ(ConfigRead(0xB109, 0x00), 0x1E5Au);
  EXPECT_EQ(ConfigRead(0xB109, 0x02), 0x7A10u);
  // The dword holds the device ID in its upper half and the vendor ID in its lower half.
  EXPECT_EQ(ConfigRead(0xB10A, 0x00), 0x7A101E5Au);
  EXPECT_EQ(ConfigRead(0xB108, 0x0B), 0x03u);  // display class

  // A write answers with the request buffer; vendor and device are read-only.
  Answer a = Send(kConfig, Words({0xB10C, 0x00, 0x1234}), 12);
  ASSERT_TRUE(a.ok);
  EXPECT_EQ(a.returned, 12u);
  EXPECT_EQ(a.out, Words({0xB10C, 0x00, 0x1234}));
  EXPECT_EQ(ConfigRead(0xB109, 0x00), 0x1E5Au);

  // 0x0005 sets bits 0 and 2 of the PCI command register and leaves bit 1, memory space, clear.
  ConfigWrite(0xB10C, 0x04, 0x0005);
  EXPECT_EQ(ConfigRead(0xB109, 0x04), 0x0005u);

  // The raw service: a 12-byte request with room for a whole snapshot.
  a = Send(kConfig, Words({0xB10A, 0x18, 0}), 96);
  ASSERT_TRUE(a.ok);
  // The count follows the 12-byte request, not the 96 bytes of room offered.
  EXPECT_EQ(a.returned, 12u);
  EXPECT_EQ(Get32(a.out, 0), ConfigRead(0xB10A, 0x18));
}

// Writing all ones to a base register and reading it back shows which address bits exist. For 0x30
// the answer 0xFFFE0001 has address bits from 17 up, so the size is 0x20000, or 128 KiB, and bit 0
// is the decode enable. Bit 0 of register 0x14 instead marks an I/O range, whose size here is 4
// KiB.
TEST_F(NtDriverTest, BarsAnswerTheSizeProbe) {
  const struct {
    uint32_t reg, probe;
  } bars[] = {{0x10, 0xF8000008}, {0x14, 0xFFFFF001}, {0x18, 0xFFFF0000}, {0x30, 0xFFFE0001}};
  for (const auto& bar : bars) {
    ConfigWrite(0xB10D, bar.reg, 0xFFFFFFFF);
    EXPECT_EQ(ConfigRead(0xB10A, bar.reg), bar.probe) << std::hex << bar.reg;
  }
}

TEST_F(NtDriverTest, SnapshotLayout) {
  Answer a = Send(kConfig, Words({0xB107, 0, 0}), 96);
  ASSERT_TRUE(a.ok);
  ASSERT_EQ(a.returned, 96u);
  const std::vector<uint8_t>& s = a.out;
  EXPECT_EQ(Get32(s, 0), 0x1E5Au);
  EXPECT_EQ(Get32(s, 4), 0x7A10u);
  EXPECT_EQ(Get32(s, 8), ConfigRead(0xB109, 0x04));
  EXPECT_EQ(Get32(s, 12), ConfigRead(0xB109, 0x06));
  // Registers 8 to 15 are single bytes in configuration space, but each takes a whole dword in the
  // snapshot.
  for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(Get32(s, 16 + 4 * i), ConfigRead(0xB108, 8 + i));
  EXPECT_EQ(Get32(s, 48), ConfigRead(0xB10A, 0x10));
  uint32_t io = ConfigRead(0xB10A, 0x14);
  EXPECT_EQ(io & 1, 1u);
  // The I/O base is stored without its low byte, so the type flag in bit 0 is gone, whereas the
  // other base registers are copied as read.
  EXPECT_EQ(Get32(s, 56), io & ~0xFFu);
  EXPECT_EQ(Get32(s, 64), ConfigRead(0xB10A, 0x18));
  EXPECT_EQ(Get32(s, 76), ConfigRead(0xB10A, 0x30));
  // The window address shows the ROM.
  auto rom = driver_.Memory(Get32(s, 80), 0x20000);
  ASSERT_TRUE(rom);
  EXPECT_EQ(rom->Read16(0), 0xAA55);
  EXPECT_EQ(rom->Read8(0x1FFFF), 0x5A);
}

TEST_F(NtDriverTest, DeviceIdentifierHasTheDeviceInItsLowHalf) {
  Answer a = Send(kDeviceId, std::vector<uint8_t>(256, 0), 4);
  ASSERT_TRUE(a.ok);
  EXPECT_EQ(a.returned, 4u);
  // Only the low 16 bits are compared, so the upper half is left open.
  EXPECT_EQ(Get16(a.out, 0), 0x7A10);
}

// A window is tied to a physical address, not to the ROM. Each access checks what decodes there at
// that moment, so windows opened earlier go dark or come alive as the base register changes.
TEST_F(NtDriverTest, MappedRomFollowsTheBaseRegister) {
  uint32_t bar = ConfigRead(0xB10A, 0x30);
  ASSERT_EQ(bar & 1, 1u);  // decoding at power-up
  uint32_t old_base = bar & ~0xFu;
  auto old_window = RomAt(old_base);
  ASSERT_TRUE(old_window);
  EXPECT_EQ(old_window->Read8(0), 0x55);
  EXPECT_EQ(old_window->Read32(0), 0xFF40AA55u);

  // Move it the way a host does: high half, low half cleared, decode on.
  ConfigWrite(0xB10C, 0x32, 0xDF6E);
  // Clearing the low half also clears bit 0, so the ROM decodes nowhere until the byte write below
  // turns it back on.
  ConfigWrite(0xB10C, 0x30, 0x0000);
  EXPECT_EQ(ConfigRead(0xB10A, 0x30), 0xDF6E0000u);
  auto new_window = RomAt(0xDF6E0000);
  EXPECT_EQ(new_window->Read8(0), 0xFF);  // decode is off after the low half
  ConfigWrite(0xB10B, 0x30, 0x01);
  EXPECT_EQ(ConfigRead(0xB10A, 0x30), 0xDF6E0001u);
  EXPECT_EQ(new_window->Read16(0), 0xAA55);
  // The old window is still valid to use, but its address no longer belongs to the ROM.
  EXPECT_EQ(old_window->Read8(0), 0xFF);
  old_window->Write8(0x10, 0x00);  // dropped: nothing decodes there
  EXPECT_EQ(hw_.rom->Contents()[0x10], 0xFF);
  new_window->Write8(0x10, 0x00);
  EXPECT_EQ(hw_.rom->Contents()[0x10], 0x00);

  // Bits below the ROM's size do not hold an address.
  ConfigWrite(0xB10D, 0x30, 0xDF6F8001);
  EXPECT_EQ(ConfigRead(0xB10A, 0x30), 0xDF6E0001u);

  // Memory space off hides the ROM although its decode bit is set.
  ConfigWrite(0xB10C, 0x04, 0x0005);
  EXPECT_EQ(new_window->Read8(0), 0xFF);
}

TEST_F(NtDriverTest, MemoryNeedsAMapping) {
  EXPECT_EQ(driver_.Memory(0x40000000, 16), nullptr);
  // The length is 0xFFFF, one byte short of 64 KiB, which sets the exact limits tested below.
  uint32_t address = Map(0xDFEC0000, 0xFFFF);
  EXPECT_EQ(driver_.Memory(address - 1, 16), nullptr);
  auto w = driver_.Memory(address + 0x100, 0x10);
  ASSERT_TRUE(w);
  EXPECT_EQ(w->Size(), 0x10u);
  EXPECT_EQ(w->Read8(0x10), 0xFF);  // past the window's end
  EXPECT_EQ(Map(0xDFEC0000, 0xFFFF), address);  // the same range maps to the same place
  // A window reaching past the mapped length would fault on a real system.
  EXPECT_EQ(driver_.Memory(address, 0x10000), nullptr);
  EXPECT_EQ(driver_.Memory(address + 0xFFF0, 0x20), nullptr);
  // 0xFFF0 + 0xF is 0xFFFF, exactly the mapped length, so this largest window still fits; with
  // 0x20 it would end at 0x10010.
  EXPECT_NE(driver_.Memory(address + 0xFFF0, 0xF), nullptr);
}

class NtDriverDecodeOff : public NtDriverTest {
 protected:
  // Static because it is called to build the base class's argument, before the object exists.
  static BoardConfig Board() {
    BoardConfig b;
    b.rom_decode = false;
    return b;
  }
  NtDriverDecodeOff() : NtDriverTest(Board()) {}
};

// The window is opened while decode is off and starts to show the ROM once bit 0 is set, without
// being mapped again.
TEST_F(NtDriverDecodeOff, RomReadsAllOnesUntilDecodeIsEnabled) {
  uint32_t bar = ConfigRead(0xB10A, 0x30);
  EXPECT_EQ(bar & 1, 0u);
  auto window = RomAt(bar & ~0xFu);
  for (uint32_t offset : {0u, 1u, 0x1FFFFu}) EXPECT_EQ(window->Read8(offset), 0xFF);
  window->Write8(0, 0x00);
  ConfigWrite(0xB10B, 0x30, 0x01);
  // The low byte is still 0x55, so the write of 0x00 made while decode was off never reached the
  // ROM.
  EXPECT_EQ(window->Read16(0), 0xAA55);
}

TEST_F(NtDriverTest, PllPairNeedsTheWriteEnableBit) {
  // Index without bit 7: the data write is ignored.
  EXPECT_TRUE(Reg(kWrite8, 0x08, 8, 0x03).ok);
  EXPECT_TRUE(Reg(kWrite32, 0x0C, 8, 0x12345678).ok);
  EXPECT_EQ(hw_.adapter->PeekPll(3), 0u);
  // Bit 7 set; the value's upper byte does not reach the 8-bit port.
  EXPECT_TRUE(Reg(kWrite8, 0x08, 8, 0x183).ok);
  EXPECT_TRUE(Reg(kWrite32, 0x0C, 8, 0x12345678).ok);
  EXPECT_TRUE(Reg(kWrite8, 0x0D, 8, 0xAB).ok);
  // The byte at 0x0D replaces bits 8 to 15 only, turning 0x12345678 into 0x1234AB78.
  EXPECT_EQ(hw_.adapter->PeekPll(3), 0x1234AB78u);
  EXPECT_TRUE(Reg(kWrite16, 0x0E, 8, 0xCDEF).ok);
  EXPECT_EQ(hw_.adapter->PeekPll(3), 0xCDEFAB78u);
  // Reads select by bits 0..5 of the index.
  EXPECT_TRUE(Reg(kWrite8, 0x08, 8, 0x43).ok);
  EXPECT_EQ(Read(kRead32, 0x0C, 4), 0xCDEFAB78u);
  EXPECT_EQ(Read(kRead8, 0x0D, 4), 0xABu);
  EXPECT_TRUE(Reg(kWrite8, 0x08, 8, 0x04).ok);
  EXPECT_EQ(Read(kRead32, 0x0C, 4), 0u);
}

TEST_F(NtDriverTest, IndirectPairNeedsBit8OfTheIndex) {
  // A byte write cannot set bit 8 of the index, so the data write that follows is dropped.
  EXPECT_TRUE(Reg(kWrite8, 0x1F8, 2, 0x05).ok);
  EXPECT_TRUE(Reg(kWrite32, 0x1FC, 8, 0xAAAAAAAA).ok);
  EXPECT_EQ(hw_.adapter->PeekIndirect(5), 0u);
  EXPECT_TRUE(Reg(kWrite16, 0x1F8, 4, 0x105).ok);
  EXPECT_TRUE(Reg(kWrite32, 0x1FC, 8, 0x11223344).ok);
  EXPECT_TRUE(Reg(kWrite8, 0x1FF, 2, 0x99).ok);
  EXPECT_EQ(hw_.adapter->PeekIndirect(5), 0x99223344u);
  EXPECT_TRUE(Reg(kWrite16, 0x1F8, 4, 0x106).ok);
  EXPECT_TRUE(Reg(kWrite16, 0x1FE, 4, 0x7777).ok);
  // The word at 0x1FE lands in the upper half and the untouched lower half stays zero.
  EXPECT_EQ(hw_.adapter->PeekIndirect(6), 0x77770000u);
  // A byte is enough to change the selection for a read: entry 5 is 0x99223344, and its upper half
  // is 0x9922.
  EXPECT_TRUE(Reg(kWrite8, 0x1F8, 2, 0x05).ok);
  EXPECT_EQ(Read(kRead16, 0x1FE, 2), 0x9922u);
}

// Uses its own adapter, because straps and starting register values come from the board at
// construction.
TEST_F(NtDriverTest, StrapsHoldAgainstWrites) {
  BoardConfig b;
  b.rev_nibble = 2;
  b.rom_type = 11;
  b.fast_write = true;
  b.regs = {{0xE0, 0xFFFFFFFF}, {0xE4, 0x00000001}, {0xF60, 0x00000001}};
  TestAdapter hw(b);
  NtDriver driver(hw.adapter);
  auto read32 = [&](uint32_t offset) {
    std::vector<uint8_t> in = Words({offset}, 256), out(4);
    uint32_t n;
    EXPECT_TRUE(driver.Control(kRead32, in.data(), 256, out.data(), 4, &n));
    return Get32(out, 0);
  };
  // Strap fields override the stored value: rev_nibble 2 occupies bits 16 to 19, rom_type 11 (0xB)
  // bits 20 to 23 of 0xE4, and fast_write bit 4 of 0xF60.
  EXPECT_EQ(read32(0xE0), 0xFFF2FFFFu);
  EXPECT_EQ(read32(0xE4), 0x00B00001u);
  EXPECT_EQ(read32(0xF60), 0x11u);
  std::vector<uint8_t> in = Words({0xE4, 0}, 256), out(8);
  uint32_t n;
  ASSERT_TRUE(driver.Control(kWrite32, in.data(), 256, out.data(), 8, &n));
  // The write of 0 clears bit 0, but the strap nibble remains.
  EXPECT_EQ(read32(0xE4), 0x00B00000u);

  // The strap register answers only while memory space is decoded.
  hw.adapter->ConfigWrite(16, 0x04, 0x0005);
  EXPECT_EQ(read32(0xE4), 0u);
  EXPECT_EQ(read32(0xE0), 0xFFF2FFFFu) << "only 0xE4 is gated";
  hw.adapter->ConfigWrite(16, 0x04, 0x0007);
  EXPECT_EQ(read32(0xE4), 0x00B00000u);
}

TEST_F(NtDriverTest, RomControlRegistersReachTheDevice) {
  EXPECT_TRUE(Reg(kWrite32, 0x30, 8, 0x1080).ok);
  EXPECT_TRUE(Reg(kWrite8, 0x30, 2, 0x00).ok);
  // The byte write turns 0x1080 into 0x1000, clearing bit 7, and the last recorded state is off.
  EXPECT_EQ(hw_.rom->serial_enabled, (std::vector<bool>{false, true, false}));
  EXPECT_EQ(Read(kRead32, 0x30, 4), 0x1000u);

  EXPECT_TRUE(Reg(kWrite32, 0x1C0, 8, 0x09000001).ok);
  EXPECT_TRUE(Reg(kWrite32, 0x1C4, 8, 0x00060000).ok);
  EXPECT_TRUE(Reg(kWrite8, 0x1C6, 2, 0x05).ok);  // a byte lane merges into the whole register
  // The device is given the full register and its base offset: byte 0x05 at 0x1C6 turns 0x00060000
  // into 0x00050000, reported at 0x1C4.
  EXPECT_EQ(hw_.rom->controller_writes,
            (std::vector<std::pair<uint32_t, uint32_t>>{
                {0x1C0, 0x09000001}, {0x1C4, 0x00060000}, {0x1C4, 0x00050000}}));
  EXPECT_EQ(Read(kRead32, 0x1C4, 4), 0x00050000u);
}

TEST_F(NtDriverTest, SettleReadsAreCountedAndCostTime) {
  uint64_t before = hw_.adapter->clock().NowUs();
  for (int i = 0; i < 3; ++i) Read(kRead32, 0x3C0, 4);
  EXPECT_EQ(hw_.adapter->settle_reads(), 3u);
  // Three reads must advance the simulated clock by more than 3 microseconds in total.
  EXPECT_GT(hw_.adapter->clock().NowUs(), before + 3);
}

TEST(NtDriverFault, RefusesEveryRequestAfterTheNth) {
  BoardConfig b;
  b.driver_fail_after = 3;
  TestAdapter hw(b);
  NtDriver first(hw.adapter);
  std::vector<uint8_t> in = Words({0x158}, 256), out(4);
  uint32_t n = 0;
  // Two requests here and one on the second driver use up the allowance of 3, so the fourth is the
  // first to fail.
  for (int i = 0; i < 2; ++i) EXPECT_TRUE(first.Control(kRead32, in.data(), 256, out.data(), 4, &n));
  // The count is the adapter's, not one channel's.
  NtDriver second(hw.adapter);
  EXPECT_TRUE(second.Control(kRead32, in.data(), 256, out.data(), 4, &n));
  EXPECT_FALSE(second.Control(kRead32, in.data(), 256, out.data(), 4, &n));
  // The previous success left 4 here, so 0 shows that a refusal resets the count.
  EXPECT_EQ(n, 0u);
  // 31 tells an injected failure apart from the 87 given for malformed requests.
  EXPECT_EQ(second.LastError(), 31u);
  // A well-formed request of another kind is refused on the first driver as well. The temporary
  // input vector lives until the call has finished.
  EXPECT_FALSE(first.Control(kDeviceId, std::vector<uint8_t>(256).data(), 256, out.data(), 4, &n));
  EXPECT_EQ(first.LastError(), 31u);
}

}  // namespace
}  // namespace vrx::sim::testing
