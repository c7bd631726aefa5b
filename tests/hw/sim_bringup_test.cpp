// Bring-up and the hardware layer against the simulated adapter, on both
// driver protocols: what the library reads must be what the board holds,
// and what it writes must land in the adapter's registers.
#include <gtest/gtest.h>

#include <string>

#include "hw/bringup.h"
#include "hw/fast_write.h"
#include "hw/hw_access.h"
#include "sim/sim_platform.h"
#include "support/sim_fixture.h"

namespace vrx {
namespace {

using test::SimBoard;
using test::SimBoardSetup;

// Runs the bring-up on a simulated board once per driver protocol and compares what HwAccess reads
// and writes with the adapter's own state. Board() describes the hardware as text plus a ROM
// image, and the test parameter selects the protocol through the os line. BringUpAccess has to
// succeed first, since it provides the hw, snapshot and rom_memory that the checks use. The second
// test follows the fast-write switch into the registry instead.
SimBoardSetup Board(const char* os) {
  SimBoardSetup setup;
  setup.board = std::string("vendor_id 0x1E5A\ndevice_id 0x7A20\nrevision 0x85\nrom_type 11\n") +
                "flash st-m25p10\nfast_write 1\nreg 0x0040 0x12345678\npll 0x28 0x0000000C\n" +
                "os " + os + "\n";
  setup.rom = std::vector<uint8_t>(0x20000, 0xFF);
  (*setup.rom)[0] = 0x55;
  (*setup.rom)[1] = 0xAA;
  return setup;
}

class SimBringUp : public ::testing::TestWithParam<const char*> {};

TEST_P(SimBringUp, ReadsTheBoardAndReachesItsRegisters) {
  SimBoard board(Board(GetParam()));
  ASSERT_TRUE(board.ok()) << board.error();
  Context& ctx = board.context();
  // The adapter is queried past HwAccess, so an error made alike in reading and writing cannot
  // cancel itself out.
  sim::Adapter& adapter = static_cast<sim::SimPlatform&>(board.platform()).adapter();
  char message[1024] = "";
  ASSERT_EQ(BringUpAccess(ctx, nullptr, message), 0) << message;
  EXPECT_EQ(ctx.is_9x, std::string(GetParam()) == "9x");

  EXPECT_EQ(ctx.snapshot.pci_vendor_id, 0x1E5A);
  EXPECT_EQ(ctx.snapshot.pci_device_id, 0x7A20);
  EXPECT_EQ(ctx.snapshot.pci_class_bytes[0], 0x85);
  EXPECT_EQ(ctx.adapter.device_id, 0x7A20);
  // The address in a PCI ROM base register starts at bit 11; the bits below it, the enable bit
  // among them, may differ and are masked off.
  EXPECT_EQ(ctx.snapshot.pci_rom_bar & ~0x7FFu, adapter.ConfigRead(32, 0x30) & ~0x7FFu);
  ASSERT_NE(ctx.rom_memory, nullptr);
  EXPECT_EQ(ctx.rom_memory->Read8(0), 0x55);
  EXPECT_EQ(ctx.rom_memory->Read8(1), 0xAA);
  EXPECT_EQ(ctx.rom_memory->Size(), 0x20000u);

  HwAccess& hw = *ctx.hw;
  EXPECT_EQ(hw.ReadReg32(0xE4) >> 20 & 0xF, 11u);
  // Offset 0x42 is the upper half of register 0x40, set to 0x12345678 by the board text.
  EXPECT_EQ(hw.ReadReg16(0x42), 0x1234);
  EXPECT_TRUE(FastWriteEnabled(ctx));
  EXPECT_EQ(hw.ReadPll32(0x28), 0x0000000Cu);
  // 0x29 is index 0x0A, lane 1, so only the second byte changes: 0x0000000C becomes 0x00005A0C.
  hw.WritePll8(0x29, 0x5A);
  EXPECT_EQ(adapter.PeekPll(0x0A), 0x00005A0Cu);
  hw.WriteIndReg16(0x21, 2, 0xBEEF);
  EXPECT_EQ(adapter.PeekIndirect(0x21) >> 16, 0xBEEFu);
  EXPECT_EQ(hw.ReadIndReg16(0x21, 2), 0xBEEF);

  uint32_t command = 0;
  ASSERT_EQ(hw.ReadPciConfig16(0x04, command), 0);
  // The other command bits are written back as read; bit 1 enables memory decoding.
  ASSERT_EQ(hw.WritePciConfig16(0x04, command | 2), 0);
  EXPECT_EQ(adapter.ConfigRead(16, 0x04) & 2, 2u);
  ASSERT_EQ(hw.TakeSnapshot(), 0);
  EXPECT_EQ(ctx.snapshot.pci_command & 2, 2);
}

TEST_P(SimBringUp, TheFastWriteSwitchLandsInTheDisplayDriversKey) {
  SimBoard board(Board(GetParam()));
  ASSERT_TRUE(board.ok()) << board.error();
  char message[1024] = "";
  ASSERT_EQ(BringUpAccess(board.context(), nullptr, message), 0) << message;
  ASSERT_EQ(SetFastWriteSwitch(board.context()), 1);
  const bool nine_x = std::string(GetParam()) == "9x";
  const std::string key = nine_x ? "System\\CurrentControlSet\\Services\\VxD"
                                 : "System\\CurrentControlSet\\Services\\Kqz2\\Device0";
  const auto& registry = board.base().registry;
  ASSERT_EQ(registry.count(key), 1u);
  // Both protocols store 1, but under different keys and value names.
  EXPECT_EQ(registry.at(key).at(nine_x ? "AGPFastWrite" : "DisableAGPFW"), 1u);
}

INSTANTIATE_TEST_SUITE_P(BothProtocols, SimBringUp, ::testing::Values("nt", "9x"));

}  // namespace
}  // namespace vrx
