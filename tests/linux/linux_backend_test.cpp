// The hardware layer over the sysfs files: every access must land at its
// offset in the right file, little-endian, in its own width.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "core/context.h"
#include "fake_sysfs.h"
#include "hw/bringup.h"
#include "hw/hw_access.h"

namespace vrx::test {
namespace {

class LinuxAccess : public ::testing::Test {
 protected:
  // platform takes its root path from sys, so sys has to stay declared before platform and ctx.
  // Both variables are settled here, before a test brings the hardware up.
  LinuxAccess() : platform(sys.root()), ctx(platform) {
    setenv("VRXVBIOS_DEVMEM", sys.memory().c_str(), 1);
    unsetenv("VRXVBIOS_PCI");
    device = sys.AddAdapter();
  }
  ~LinuxAccess() override { unsetenv("VRXVBIOS_DEVMEM"); }

  // Kept out of the constructor so that a test can change the tree first, as by emptying resource2
  // or removing resource1.
  HwAccess& BringUp() {
    char message[1024] = "";
    EXPECT_EQ(BringUpAccess(ctx, nullptr, message), 0) << message;
    return *ctx.hw;
  }
  std::vector<uint8_t> File(const char* name) { return FakeSysfs::Read(device + "/" + name); }

  FakeSysfs sys;
  LinuxFakePlatform platform;
  Context ctx;
  std::string device;
};

// Mapped when the resource has a size; through reads and writes of the file
// when it cannot be mapped (here: an empty file).
TEST_F(LinuxAccess, RegistersLandInTheRegisterResource) {
  for (const bool mapped : {true, false}) {
    SCOPED_TRACE(mapped ? "mapped" : "file");
    if (!mapped) FakeSysfs::Write(device + "/resource2", {});
    HwAccess& hw = BringUp();
    const std::string file = device + "/resource2";
    // Patched after bring-up, so the reads must fetch the file's present bytes. The halfword at
    // 0x102 is 33 44, low byte first, hence 0x4433.
    FakeSysfs::Patch(file, 0x100, {0x11, 0x22, 0x33, 0x44});
    EXPECT_EQ(hw.ReadReg32(0x100), 0x44332211u);
    EXPECT_EQ(hw.ReadReg16(0x102), 0x4433);
    EXPECT_EQ(hw.ReadReg8(0x103), 0x44);

    hw.WriteReg32(0x40, 0x12345678);
    hw.WriteReg16(0x1FE, 0xBEEF);
    hw.WriteReg8(0x1F8, 0x21);
    const std::vector<uint8_t> bytes = FakeSysfs::Read(file);
    EXPECT_EQ(FakeSysfs::Word(bytes, 0x40), 0x12345678u);
    // 0x1FE is the upper half of the word at 0x1FC, so 0xBEEF shows as 0xBEEF0000 and the lower
    // half must stay zero. In the second pass these writes also grow the emptied file to 0x200
    // bytes.
    EXPECT_EQ(FakeSysfs::Word(bytes, 0x1FC), 0xBEEF0000u);
    EXPECT_EQ(FakeSysfs::Word(bytes, 0x1F8), 0x21u);

    const uint32_t failed = hw.FailedAccesses();
    // The register file is 0x10000 bytes long, so 0x40000 lies outside it: the read yields zero
    // and raises the count by one.
    EXPECT_EQ(hw.ReadReg32(0x40000), 0u);  // past the BAR
    EXPECT_EQ(hw.FailedAccesses(), failed + 1);
  }
}

TEST_F(LinuxAccess, PllAccessesGoToTheIoResource) {
  HwAccess& hw = BringUp();
  hw.WritePll8(0x0D, 0x12);
  std::vector<uint8_t> io = File("resource1");
  // The index goes to 0x08 and the data to the word at 0x0C. Register 0x0D is in word 3 (0x0D >>
  // 2), written as 0x83 with bit 7 set, and its byte lands at 0x0C + 1. Register 0x28 is word
  // 0x0A, hence 0x8A below.
  EXPECT_EQ(io.at(0x08), 0x83);
  EXPECT_EQ(io.at(0x0D), 0x12);
  hw.WritePll32(0x28, 0xCAFEF00D);
  io = File("resource1");
  EXPECT_EQ(io.at(0x08), 0x8A);
  EXPECT_EQ(FakeSysfs::Word(io, 0x0C), 0xCAFEF00Du);
  FakeSysfs::Patch(device + "/resource1", 0x0C, {0x0C, 0x00, 0x00, 0x00});
  EXPECT_EQ(hw.ReadPll32(0x28), 0x0000000Cu);
  // The register BAR saw none of it.
  EXPECT_EQ(File("resource2"), std::vector<uint8_t>(kRegisterFileSize, 0x00));
}

TEST_F(LinuxAccess, WithoutAnIoBarIoAddressesTheRegisterBar) {
  // Removed before bring-up, which then has to do without the file.
  std::filesystem::remove(device + "/resource1");
  HwAccess& hw = BringUp();
  hw.WritePll8(0x0D, 0x12);
  const std::vector<uint8_t> registers = File("resource2");
  EXPECT_EQ(registers.at(0x08), 0x83);
  EXPECT_EQ(registers.at(0x0D), 0x12);
}

TEST_F(LinuxAccess, ConfigurationSpaceIsTheConfigFile) {
  HwAccess& hw = BringUp();
  EXPECT_EQ(hw.WritePciConfig16(0x04, 0x0007), 0);
  EXPECT_EQ(hw.WritePciConfig8(0x30, 0x00), 0);
  EXPECT_EQ(hw.WritePciConfig32(0x10, 0xAABBCCDD), 0);
  std::vector<uint8_t> config = File("config");
  EXPECT_EQ(FakeSysfs::Word(config, 0x04), 0x02900007u);  // status untouched
  EXPECT_EQ(FakeSysfs::Word(config, 0x30), kFakeRomBar & ~0xFFu);
  EXPECT_EQ(FakeSysfs::Word(config, 0x10), 0xAABBCCDDu);

  // A marker value: the failed read at 0x100 must leave it in place.
  uint32_t out = 0xDEAD;
  EXPECT_EQ(hw.ReadPciConfig16(0x02, out), 0);
  EXPECT_EQ(out, kFakeDevice);
  out = 0xDEAD;
  EXPECT_EQ(hw.ReadPciConfig32(0x100, out), 1);  // past the file
  EXPECT_EQ(out, 0xDEADu);

  // The raw service: a word read answers in the first word, a write lands.
  uint8_t word[4] = {};
  // Request 5 reads a word and request 8 writes one; the bytes 5A 1E make 0x1E5A.
  EXPECT_EQ(hw.PciConfigRequest(5, 0x00, 0, word), 0);
  EXPECT_EQ(word[0] | word[1] << 8, kFakeVendor);
  EXPECT_EQ(hw.PciConfigRequest(8, 0x04, 0x0005, word), 0);
  EXPECT_EQ(File("config").at(0x04), 0x05);
}

TEST_F(LinuxAccess, SnapshotRequestReadsTheCurrentHeader) {
  HwAccess& hw = BringUp();
  // The window is mapped at bring-up. A new snapshot takes the changed ROM base from the header,
  // but the window address must stay the same.
  const uint32_t window = ctx.snapshot.rom_window;
  FakeSysfs::Patch(device + "/config", 0x08, {0x42});
  FakeSysfs::Patch(device + "/config", 0x30, {0x01, 0x00, 0x0E, 0xFE});
  ASSERT_EQ(hw.TakeSnapshot(), 0);
  const ConfigSnapshot& s = ctx.snapshot;
  EXPECT_EQ(s.pci_vendor_id, kFakeVendor);
  EXPECT_EQ(s.pci_device_id, kFakeDevice);
  EXPECT_EQ(s.pci_status, 0x0290);
  EXPECT_EQ(s.pci_class_bytes[0], 0x42);
  EXPECT_EQ(s.pci_class_bytes[3], 0x03);
  EXPECT_EQ(s.pci_bar0, kFakeBar0);
  // 0xE001 without its I/O space bit; straight after bring-up the LinuxTree test expects the value
  // with that bit.
  EXPECT_EQ(s.io_base, 0xE000);
  EXPECT_EQ(s.pci_bar2, kFakeBar2);
  EXPECT_EQ(s.pci_rom_bar, 0xFE0E0001u);
  EXPECT_EQ(s.rom_window, window);
}

}  // namespace
}  // namespace vrx::test

namespace vrx::test {
namespace {

// What the library writes to move a blank ROM next to the register
// aperture reaches the ROM base register only as its decode enable: the
// ROM stays at the address the kernel gave it, and is mapped there.
TEST_F(LinuxAccess, TheRomBarKeepsTheKernelsAddress) {
  HwAccess& hw = BringUp();
  const auto rom_base = [&] { return FakeSysfs::Word(File("config"), 0x30); };
  hw.WritePciConfig16(0x32, 0xFEB6);
  hw.WritePciConfig16(0x30, 0x0000);
  EXPECT_EQ(rom_base(), kFakeRomPhysical);
  hw.WritePciConfig8(0x30, 1);
  EXPECT_EQ(rom_base(), kFakeRomPhysical | 1);
  hw.WritePciConfig32(0x30, 0xFEB60000);
  EXPECT_EQ(rom_base(), kFakeRomPhysical);

  FakeSysfs::Patch(sys.memory(), kFakeRomPhysical, {0x55, 0xAA});
  uint32_t address = 0;
  std::unique_ptr<MemoryWindow> window = hw.MapRom(0xFEB60000, address);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->Read16(0), 0xAA55);
  // Other registers are written as asked.
  hw.WritePciConfig16(0x04, 0x0007);
  EXPECT_EQ(FakeSysfs::Word(File("config"), 0x04) & 0xFFFF, 0x0007u);
}

}  // namespace
}  // namespace vrx::test
