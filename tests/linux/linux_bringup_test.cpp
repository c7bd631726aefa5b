// Bring-up through the sysfs device tree: which device is taken, what the
// snapshot holds, where the ROM window looks, and the failure texts.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "builders/image_builder.h"
#include "core/context.h"
#include "core/text.h"
#include "entry/diag_call.h"
#include "fake_sysfs.h"
#include "hw/bringup.h"
#include "hw/hw_access.h"
#include "hw/linux_rom_bar.h"
#include "platform/portable_platform.h"
#include "support/sim_fixture.h"

namespace vrx::test {
namespace {

class LinuxTree : public ::testing::Test {
 protected:
  // The tree starts without devices, so each test adds its own before calling BringUp.
  // VRXVBIOS_PCI is cleared so that a value from the calling shell cannot choose the device.
  LinuxTree() : platform(sys.root()), ctx(platform) {
    setenv("VRXVBIOS_DEVMEM", sys.memory().c_str(), 1);
    unsetenv("VRXVBIOS_PCI");
  }
  ~LinuxTree() override {
    unsetenv("VRXVBIOS_DEVMEM");
    unsetenv("VRXVBIOS_PCI");
  }
  int16_t BringUp() { return BringUpAccess(ctx, nullptr, message); }

  FakeSysfs sys;
  LinuxFakePlatform platform;
  Context ctx;
  char message[1024] = "";
};

TEST_F(LinuxTree, BringUpTakesTheFirstDisplayDeviceAndMapsItsRom) {
  sys.AddDevice("0000:00:01.0", 0x060400);  // a bridge sorts first
  sys.AddAdapter();
  // A second display device with another ID, so that taking the wrong one shows in device_id.
  sys.AddDevice("0000:00:0a.0", 0x030000, 0x7A11);
  // The 0x99 lies one byte before the ROM base: a window that started a byte early would read
  // 0x5599 instead of 0xAA55. The last byte of the window, at 0x30800 + 0x1FFFF = 0x507FF, is
  // marked as well.
  FakeSysfs::Patch(sys.memory(), kFakeRomPhysical - 1, {0x99, 0x55, 0xAA});
  FakeSysfs::Patch(sys.memory(), kFakeRomPhysical + 0x1FFFF, {0x77});

  ASSERT_EQ(BringUp(), 0) << message;
  EXPECT_TRUE(ctx.is_nt);
  EXPECT_FALSE(ctx.is_9x);
  ASSERT_NE(ctx.hw, nullptr);
  const ConfigSnapshot& s = ctx.snapshot;
  EXPECT_EQ(s.pci_vendor_id, kFakeVendor);
  EXPECT_EQ(s.pci_device_id, kFakeDevice);
  EXPECT_EQ(ctx.adapter.device_id, kFakeDevice);
  EXPECT_EQ(s.pci_command, kFakeCommand);
  // Configuration bytes 0x08 to 0x0F: revision 0, the class code 0x030000 low byte first, cache
  // line size, latency timer, and two bytes the fixture leaves at zero.
  const uint8_t class_bytes[8] = {0x00, 0x00, 0x00, 0x03, 0x08, 0x20, 0x00, 0x00};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(s.pci_class_bytes[i], class_bytes[i]) << i;
  EXPECT_EQ(s.pci_bar0, kFakeBar0);
  // 0xE001: bring-up keeps the low 16 bits of the BAR, its I/O space bit included.
  EXPECT_EQ(s.io_base, kFakeBar1 & 0xFFFF);
  EXPECT_EQ(s.pci_bar2, kFakeBar2);
  EXPECT_EQ(s.pci_rom_bar, kFakeRomBar);

  ASSERT_NE(ctx.rom_memory, nullptr);
  MemoryWindow& rom = *ctx.rom_memory;
  EXPECT_EQ(rom.Size(), 0x20000u);
  EXPECT_EQ(rom.Read16(0), 0xAA55);
  EXPECT_EQ(rom.Read8(0x1FFFF), 0x77);
  EXPECT_EQ(rom.Read8(0x20000), 0xFF);  // past the part
  // The reported address is the mapping's, whose page offset is the base's.
  EXPECT_NE(ctx.snapshot.rom_window, 0u);
  // mmap takes offsets in whole pages, so a base of 0x30800 has to be reached 0x800 bytes into the
  // mapping; the reported address must include that step.
  EXPECT_EQ(ctx.snapshot.rom_window & 0xFFF, kFakeRomPhysical & 0xFFF);
  // The write has to arrive in the file itself, which a private mapping would not let happen.
  rom.Write8(0x10, 0x5A);
  EXPECT_EQ(FakeSysfs::Read(sys.memory()).at(kFakeRomPhysical + 0x10), 0x5A);
}

// A 64 KiB ROM BAR is mapped 64 KiB long: what follows it may be another
// BAR, which the kernel will not map while a driver holds it, and whose
// bytes are no part of the ROM.
TEST_F(LinuxTree, TheRomWindowIsAsLongAsTheRomBar) {
  const struct {
    uint32_t bar;
    uint32_t window;
  } cases[] = {{0x10000, 0x10000}, {0x20000, 0x20000}, {0x40000, 0x20000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bar);
    FakeSysfs tree;
    tree.AddAdapter(c.bar);
    setenv("VRXVBIOS_DEVMEM", tree.memory().c_str(), 1);
    FakeSysfs::Patch(tree.memory(), kFakeRomPhysical + c.window - 1, {0x77});
    LinuxFakePlatform here(tree.root());
    Context context(here);
    ASSERT_EQ(BringUpAccess(context, nullptr, message), 0) << message;
    ASSERT_NE(context.rom_memory, nullptr);
    EXPECT_EQ(context.rom_memory->Size(), c.window);
    EXPECT_EQ(context.rom_memory->Read8(c.window - 1), 0x77);
    EXPECT_EQ(context.rom_memory->Read8(c.window), 0xFF);  // past the window
  }
}

// The boot display device's ROM line is the kernel's shadow of the legacy
// video ROM, 128 KiB at 0xC0000 whatever the BAR is; a ROM line of zeros is
// a BAR the kernel did not place. Neither sizes the window: the BAR is sized
// in configuration space (a regular file reads back what was written, so
// here that gives the 2 KiB the register's address bits can still tell),
// and the register holds its old value afterwards.
TEST_F(LinuxTree, TheShadowLineIsNotTheRomBar) {
  const char* lines[] = {"0x00000000000c0000 0x00000000000dffff 0x0000000000000212\n",
                         "0x0000000000000000 0x0000000000000000 0x0000000000000000\n"};
  for (const char* line : lines) {
    SCOPED_TRACE(line);
    FakeSysfs tree;
    const std::string device = tree.AddAdapterWithRomLine(line);
    setenv("VRXVBIOS_DEVMEM", tree.memory().c_str(), 1);
    FakeSysfs::Patch(tree.memory(), kFakeRomPhysical, {0x55, 0xAA});
    LinuxFakePlatform here(tree.root());
    Context context(here);
    ASSERT_EQ(BringUpAccess(context, nullptr, message), 0) << message;
    EXPECT_EQ(FakeSysfs::Word(FakeSysfs::Read(device + "/config"), 0x30), kFakeRomBar);
    ASSERT_NE(context.rom_memory, nullptr);
    EXPECT_EQ(context.rom_memory->Size(), 0x800u);
    EXPECT_EQ(context.rom_memory->Read16(0), 0xAA55);  // at the BAR, not at 0xC0000
  }
}

// A program killed while it sized the BAR left the probe in the register
// and the address in its note: the next bring-up puts the address back
// before it reads the register. A note of another boot is not applied.
TEST_F(LinuxTree, AnAddressLeftNotedBySizingIsPutBack) {
  const char* shadow = "0x00000000000c0000 0x00000000000dffff 0x0000000000000212\n";
  std::string boot;
  {
    std::ifstream in("/proc/sys/kernel/random/boot_id");
    std::getline(in, boot);
  }
  ASSERT_FALSE(boot.empty());
  const struct {
    const char* boot;
    uint32_t after;
  } cases[] = {{nullptr, kFakeRomBar}, {"0ther-b00t", 0xFFFE0000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.boot ? c.boot : "this boot");
    FakeSysfs tree;
    const std::string device = tree.AddAdapterWithRomLine(shadow);
    FakeSysfs::Patch(device + "/config", 0x30, {0x00, 0x00, 0xFE, 0xFF});  // the probe, read back
    const std::string note = RomBarNote(device);
    std::ofstream(note) << (c.boot ? c.boot : boot) << "\n00030801\n" << device << "\n";
    setenv("VRXVBIOS_DEVMEM", tree.memory().c_str(), 1);
    LinuxFakePlatform here(tree.root());
    Context context(here);
    ASSERT_EQ(BringUpAccess(context, nullptr, message), 0) << message;
    EXPECT_EQ(FakeSysfs::Word(FakeSysfs::Read(device + "/config"), 0x30), c.after);
    EXPECT_FALSE(std::filesystem::exists(note));
  }
}

// A ROM the kernel gave no address decodes nowhere: nothing is mapped,
// least of all physical address 0.
TEST_F(LinuxTree, ARomBarWithoutAnAddressIsNotMapped) {
  const std::string device = sys.AddAdapter(0);
  FakeSysfs::Patch(device + "/config", 0x30, {0x00, 0x00, 0x00, 0x00});
  FakeSysfs::Patch(sys.memory(), 0, {0x55, 0xAA});
  ASSERT_EQ(BringUp(), 0) << message;
  EXPECT_EQ(ctx.rom_memory, nullptr);
  EXPECT_EQ(ctx.snapshot.rom_window, 0u);
}

TEST_F(LinuxTree, PciAddressChoosesTheDevice) {
  sys.AddAdapter();
  sys.AddDevice("0000:00:0a.0", 0x030000, 0x7A11);
  // The named device sorts after the adapter, so without the variable the first one, 0x7A10, would
  // be taken.
  setenv("VRXVBIOS_PCI", "0000:00:0a.0", 1);
  ASSERT_EQ(BringUp(), 0) << message;
  EXPECT_EQ(ctx.adapter.device_id, 0x7A11);
}

TEST_F(LinuxTree, WithoutPhysicalMemoryTheRomStaysUnmapped) {
  sys.AddAdapter();
  // A memory file that does not exist is no reason to stop: bring-up succeeds and the adapter is
  // identified, but there is no ROM window and its address stays 0. A file that exists and refuses
  // access fails instead, as the LinuxDenial tests show.
  setenv("VRXVBIOS_DEVMEM", (sys.memory() + ".absent").c_str(), 1);
  ASSERT_EQ(BringUp(), 0) << message;
  EXPECT_EQ(ctx.rom_memory, nullptr);
  EXPECT_EQ(ctx.snapshot.rom_window, 0u);
  EXPECT_EQ(ctx.adapter.device_id, kFakeDevice);
}

TEST(LinuxBringUpFailure, NamesWhatWasMissing) {
  struct Case {
    const char* what;
    const char* pci;  // $VRXVBIOS_PCI, or null
    bool display;     // a display-class folder exists
    bool config;      // and it has its config file
    const char* text; // %s: the root, or the device folder
  };
  const Case cases[] = {
      {"no display device", nullptr, false, false, "No display adapter found under %s.\n"},
      {"named device absent", "0000:00:09.0", true, true,
       "No display adapter found at 0000:00:09.0 (VRXVBIOS_PCI) under %s; display devices there: "
       "0000:00:02.0.\n"},
      {"named device absent, no display device", "0000:00:09.0", false, false,
       "No display adapter found at 0000:00:09.0 (VRXVBIOS_PCI) under %s; display devices there: "
       "none.\n"},
      {"config missing", nullptr, true, false,
       "Cannot open PCI configuration space of %s: No such file or directory\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeSysfs sys;
    sys.AddDevice("0000:00:01.0", 0x060000);
    std::string named = sys.root();
    if (c.display) {
      const std::string device = sys.AddAdapter();
      if (!c.config) {
        std::filesystem::remove(device + "/config");
        named = device;
      }
    }
    if (c.pci) setenv("VRXVBIOS_PCI", c.pci, 1);
    LinuxFakePlatform platform(sys.root());
    Context ctx(platform);
    char message[1024] = "";
    EXPECT_EQ(BringUpAccess(ctx, nullptr, message), 2);
    EXPECT_EQ(std::string(message), Printf(c.text, named.c_str()));
    EXPECT_EQ(ctx.hw, nullptr);
    unsetenv("VRXVBIOS_PCI");
  }
}

TEST(LinuxPlatform, DirectBackEndUnlessAnotherIsNamed) {
  const struct {
    const char* backend;  // null: unset
    const char* root;
  } cases[] = {{nullptr, "/sys/bus/pci/devices"}, {"linux", "/sys/bus/pci/devices"},
               {"sim", ""}, {"nt", ""}};
  // One platform serves all the cases, so the variable has to be read at each LinuxPciRoot call
  // and not once at creation.
  std::unique_ptr<Platform> system = CreateSystemPlatform();
  for (const auto& c : cases) {
    if (c.backend) setenv("VRXVBIOS_BACKEND", c.backend, 1);
    else unsetenv("VRXVBIOS_BACKEND");
    // An empty root stands for a back end that does not go through sysfs.
    EXPECT_EQ(system->LinuxPciRoot(), c.root) << (c.backend ? c.backend : "unset");
  }
  unsetenv("VRXVBIOS_BACKEND");
  // The test platform never reaches for the system's devices.
  EXPECT_EQ(FakePlatform().LinuxPciRoot(), "");
}

TEST_F(LinuxTree, LoadCompareSeesTheRomThroughPhysicalMemory) {
  sys.AddAdapter();
  ImageBuilder image;
  // Done after the image is built and before its bytes are copied, so that memory and file hold
  // the same image.
  image.FixChecksum();
  FakeSysfs::Patch(sys.memory(), kFakeRomPhysical, image.Bytes());
  const std::string file = sys.home() + "/image.rom";
  ASSERT_TRUE(image.WriteFile(file));
  const std::string config = SampleConfigText();
  FakeSysfs::Write(sys.home() + "/VRXVBIOS.CFG", std::vector<uint8_t>(config.begin(), config.end()));
  // The configuration file is looked for beside this path; VRXVBIOS_HOME is cleared so that the
  // caller's environment has no say in it.
  platform.module_path = sys.home() + "/vrxhost";
  unsetenv("VRXVBIOS_HOME");

  auto request = NewRequest(0);
  SetText(request->image_path, file);
  auto reply = NewReply();
  ASSERT_EQ(RunDiag(ctx, nullptr, request.get(), reply.get()), 0) << reply->message;
  EXPECT_EQ(std::string(reply->message),
            "ROM contents same as Image File.\nROM image loaded to Buffer InfoBox.");
  EXPECT_EQ(reply->device_id, kFakeDevice);
  EXPECT_EQ(reply->vendor_id, kFakeVendor);

  // The complement differs from the original whatever the byte is. One changed byte must drop the
  // "same" line from the text, while the load still succeeds with status 0.
  FakeSysfs::Patch(sys.memory(), kFakeRomPhysical + 0x40, {static_cast<uint8_t>(~image.Byte(0x40))});
  // A fresh reply, so that the text of the first call cannot pass for the second's.
  reply = NewReply();
  ASSERT_EQ(RunDiag(ctx, nullptr, request.get(), reply.get()), 0) << reply->message;
  EXPECT_EQ(std::string(reply->message), "ROM image loaded to Buffer InfoBox.");
}

}  // namespace
}  // namespace vrx::test
