// The 9x driver's requests, its linear mappings, and the I/O block.
#include <gtest/gtest.h>

#include "sim/w9x_driver.h"
#include "sim_fixtures.h"

namespace vrx::sim::testing {
namespace {

class W9xDriverTest : public ::testing::Test {
 protected:
  W9xDriverTest() : driver_(hw_.adapter) {}

  // Sends a request that takes no input and returns the whole reply, checking the reported byte
  // count on the way.
  std::vector<uint8_t> Ask(uint32_t code, uint32_t out_size, uint32_t expect_returned) {
    // A nonzero fill keeps bytes the driver left alone from passing for the zeros some tests
    // expect.
    std::vector<uint8_t> out(out_size, 0xCC);
    uint32_t n = 0;
    EXPECT_TRUE(driver_.Control(code, nullptr, 0, out.data(), out_size, &n)) << code;
    EXPECT_EQ(n, expect_returned) << code;
    return out;
  }
  // Every configuration request has the same shape: five words in, of which register and value are
  // used here, and one word out. A refusal is returned and not reported as a failure, so the tests
  // for bad requests can use it too; result is then left unchanged.
  bool Config(uint32_t code, uint32_t reg, uint32_t value, uint32_t& result) {
    std::vector<uint8_t> in = Words({reg, value, 0, 0, 0}), out(4);
    uint32_t n = 0;
    bool ok = driver_.Control(code, in.data(), 20, out.data(), 4, &n);
    if (ok) {
      EXPECT_EQ(n, 4u);
      result = Get32(out, 0);
    }
    return ok;
  }
  uint32_t ConfigRead(uint32_t code, uint32_t reg) {
    uint32_t v = 0xDEAD;
    EXPECT_TRUE(Config(code, reg, 0, v));
    return v;
  }

  // Declared before driver_, which is constructed from its adapter.
  TestAdapter hw_;
  W9xDriver driver_;
};

TEST_F(W9xDriverTest, AdapterInfoGivesTheRegisterAperture) {
  std::vector<uint8_t> info = Ask(1, 48, 48);
  EXPECT_EQ(Get16(info, 0), 0x7A10);
  // The low four bits of a memory base register are flags, not address, so they are masked off
  // before comparing.
  EXPECT_EQ(Get32(info, 4), ConfigRead(6, 0x10) & ~0xFu);
  EXPECT_EQ(Get32(info, 8), ConfigRead(6, 0x18));
  for (uint32_t at = 20; at < 48; at += 4) EXPECT_EQ(Get32(info, at), 0u);

  // The word at offset 16 is the linear address of the registers; only Memory can turn it into
  // something to read and write.
  auto registers = driver_.Memory(Get32(info, 16), 0x10000);
  ASSERT_TRUE(registers);
  registers->Write32(0x158, 0xCAFEF00D);
  EXPECT_EQ(hw_.adapter->PeekRegister(0x158), 0xCAFEF00Du);
  // Little-endian: the upper half of the value stored at 0x158 is found at 0x15A.
  EXPECT_EQ(registers->Read16(0x15A), 0xCAFE);
  // The aperture decodes only while memory space is on.
  uint32_t ignored;
  // In the PCI command register bit 0 is I/O space and bit 1 memory space. Writing 1 therefore
  // keeps the ports and turns the aperture off.
  ASSERT_TRUE(Config(8, 0x04, 0x0001, ignored));
  EXPECT_EQ(registers->Read32(0x158), 0xFFFFFFFFu);
}

TEST_F(W9xDriverTest, RomBaseAndSnapshotFollowRelocation) {
  std::vector<uint8_t> base = Ask(2, 48, 48);
  // Bit 0 of the ROM base register enables decoding; the reply holds the address without it.
  EXPECT_EQ(Get32(base, 0), ConfigRead(6, 0x30) & ~1u);

  std::vector<uint8_t> snap = Ask(3, 96, 96);
  EXPECT_EQ(Get32(snap, 0), 0x1E5Au);
  EXPECT_EQ(Get32(snap, 76), ConfigRead(6, 0x30));
  EXPECT_EQ(driver_.Memory(Get32(snap, 80), 0x20000)->Read16(0), 0xAA55);

  uint32_t ignored;
  // Moves the ROM in pieces: the high word, the low word with the enable bit off, then the low
  // byte with it on. Together they make 0xDF6E0001.
  ASSERT_TRUE(Config(8, 0x32, 0xDF6E, ignored));
  ASSERT_TRUE(Config(8, 0x30, 0x0000, ignored));
  ASSERT_TRUE(Config(7, 0x30, 0x01, ignored));
  // snap still holds the old linear address, which no longer reaches the ROM. A fresh snapshot has
  // to be taken after every move.
  EXPECT_EQ(driver_.Memory(Get32(snap, 80), 0x20000)->Read8(0), 0xFF);
  snap = Ask(3, 96, 96);
  EXPECT_EQ(Get32(snap, 76), 0xDF6E0001u);
  EXPECT_EQ(driver_.Memory(Get32(snap, 80), 0x20000)->Read16(0), 0xAA55);
  EXPECT_EQ(Get32(Ask(2, 48, 48), 0), 0xDF6E0000u);
}

// Codes 4, 5 and 6 read a byte, a word and a doubleword; 7, 8 and 9 write the same widths.
TEST_F(W9xDriverTest, ConfigurationCodes) {
  EXPECT_EQ(ConfigRead(4, 0x08), 0x00u);
  EXPECT_EQ(ConfigRead(5, 0x02), 0x7A10u);
  EXPECT_EQ(ConfigRead(6, 0x00), 0x7A101E5Au);
  uint32_t result = 0xDEAD;
  ASSERT_TRUE(Config(7, 0x3C, 0x0E, result));
  EXPECT_EQ(result, 0u);
  EXPECT_EQ(ConfigRead(4, 0x3C), 0x0Eu);
  ASSERT_TRUE(Config(9, 0x18, 0xDDDD1234, result));
  // The low 16 bits do not stick, as a base register for a 64 KiB aperture can only hold multiples
  // of 0x10000.
  EXPECT_EQ(ConfigRead(6, 0x18), 0xDDDD0000u);
}

TEST_F(W9xDriverTest, RejectsMalformedRequests) {
  struct Case {
    const char* what;
    uint32_t code;
    uint32_t in_size, out_size;
  };
  const Case cases[] = {
      {"info with a short output", 1, 0, 44},
      {"rom base with a short output", 2, 0, 4},
      {"snapshot with a short output", 3, 20, 48},
      {"read with an 8-byte input", 6, 8, 4},
      {"write with a 24-byte input", 9, 24, 4},
      {"read without an output", 4, 20, 0},
      {"code 10", 10, 20, 4},
      {"code 0", 0, 20, 48},
  };
  // Six words, so that even the 24-byte case stays within the buffer.
  std::vector<uint8_t> in = Words({0x00, 0, 0, 0, 0, 0}), out(96);
  for (const Case& c : cases) {
    // Starts nonzero to prove that a refusal resets the returned count.
    uint32_t n = 0xDEAD;
    EXPECT_FALSE(driver_.Control(c.code, in.data(), c.in_size, out.data(), c.out_size, &n)) << c.what;
    EXPECT_EQ(driver_.LastError(), 87u) << c.what;
    EXPECT_EQ(n, 0u) << c.what;
  }
  uint32_t ignored;
  EXPECT_FALSE(Config(5, 0x03, 0, ignored));  // unaligned word
  // Configuration space is 256 bytes, so 0x100 is the first offset past its end.
  EXPECT_FALSE(Config(6, 0x100, 0, ignored));
}

TEST(W9xDriverFault, RefusesAfterTheNthRequestAcrossHandles) {
  BoardConfig b;
  // Two requests are answered and the third is refused, although each comes from a new driver
  // object; only the adapter is common to them.
  b.driver_fail_after = 2;
  TestAdapter hw(b);
  std::vector<uint8_t> out(48);
  uint32_t n;
  // The 9x back end opens a new handle per request; the limit spans them.
  EXPECT_TRUE(W9xDriver(hw.adapter).Control(1, nullptr, 0, out.data(), 48, &n));
  EXPECT_TRUE(W9xDriver(hw.adapter).Control(2, nullptr, 0, out.data(), 48, &n));
  W9xDriver third(hw.adapter);
  EXPECT_FALSE(third.Control(2, nullptr, 0, out.data(), 48, &n));
  EXPECT_EQ(third.LastError(), 31u);
}

TEST(AdapterPorts, IoBlockAliasesRegistersAndHoldsThePllPair) {
  TestAdapter hw;
  PortIo& ports = hw.adapter->ports();
  // Register 0x14 holds the I/O base; clearing the low byte drops its flag bits.
  uint16_t io = static_cast<uint16_t>(hw.adapter->config().Read(32, 0x14) & ~0xFFu);
  ASSERT_NE(io, 0);
  // WritePll8(0x0D, 0x12): index 0x83 at +0x08, data at +0x0D.
  ports.Out8(io + 0x08, 0x83);
  // The data word starts at +0x0C, so a byte written at +0x0D lands in bits 8 to 15 and entry 3
  // becomes 0x1200. The index is 0x83 for this write and plain 0x03 for the read back.
  ports.Out8(io + 0x0D, 0x12);
  EXPECT_EQ(hw.adapter->PeekPll(3), 0x1200u);
  ports.Out8(io + 0x08, 0x03);
  EXPECT_EQ(ports.In32(io + 0x0C), 0x1200u);
  ports.Out32(io + 0x158, 0x01020304);
  EXPECT_EQ(hw.adapter->PeekRegister(0x158), 0x01020304u);
  ports.In32(io + 0x3C0);
  // A read of +0x3C0 is counted by the adapter, so tests can tell how often a driver paused on it.
  EXPECT_EQ(hw.adapter->settle_reads(), 1u);
  // Outside the block, or with I/O space off, ports float high.
  EXPECT_EQ(ports.In8(io - 1), 0xFF);
  EXPECT_EQ(ports.In32(io + 0x1000), 0xFFFFFFFFu);
  // Clears bit 0, I/O space, and leaves memory space on: only the ports stop answering.
  hw.adapter->ConfigWrite(16, 0x04, 0x0006);
  EXPECT_EQ(ports.In32(io + 0x158), 0xFFFFFFFFu);
}

}  // namespace
}  // namespace vrx::sim::testing
