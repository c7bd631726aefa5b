// The 9x back end (aperture, ports, a VxD opened per configuration request)
// and DelayMs on the process clock.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "core/context.h"
#include "hw/hw_access.h"
#include "hw/w9x_backend.h"
#include "support/fake_backend.h"
#include "support/fake_platform.h"
#include "support/recording_channel.h"

namespace vrx {
namespace {

using test::ChannelRequest;
using test::ChannelScript;
using test::FakePlatform;
using test::PutWord;
using test::RecordingChannel;

// Runs HwAccess over the W9xBackend, where each kind of access takes its own path: registers go to
// a memory window, I/O to port instructions, and configuration requests to a VxD opened by this
// path. The fixture replaces the three with a byte vector, a port log and a recording channel, so
// a test can see which path a call took. The DelayMs tests need none of this and use a fake back
// end with a clock they control.
const char* const kVxdPath = "\\\\.\\C:\\VRX\\VRXPRT9X.VXD";

// Ports as the adapter's I/O block sees them: absolute port numbers.
class RecordingPorts : public PortIo {
 public:
  struct Access {
    char dir;  // 'i' or 'o'
    unsigned bits;
    uint16_t port;
    uint32_t value;
  };
  std::vector<Access> log;
  // Returned for reads of any width and cut to size by In8 and In16, so a 16-bit read gives
  // 0x5678.
  uint32_t in_value = 0x12345678;

  uint8_t In8(uint16_t p) override { return static_cast<uint8_t>(In(8, p)); }
  uint16_t In16(uint16_t p) override { return static_cast<uint16_t>(In(16, p)); }
  uint32_t In32(uint16_t p) override { return In(32, p); }
  void Out8(uint16_t p, uint8_t v) override { log.push_back({'o', 8, p, v}); }
  void Out16(uint16_t p, uint16_t v) override { log.push_back({'o', 16, p, v}); }
  void Out32(uint16_t p, uint32_t v) override { log.push_back({'o', 32, p, v}); }

 private:
  uint32_t In(unsigned bits, uint16_t p) {
    // Reads are logged along with writes, so the log keeps the order of mixed accesses; their
    // value is entered as 0.
    log.push_back({'i', bits, p, 0});
    return in_value;
  }
};

class W9x : public ::testing::Test {
 protected:
  W9x() : ctx(platform), script(std::make_shared<ChannelScript>()) {
    ctx.is_9x = true;
    ctx.snapshot.io_base = 0xD000;
    platform.ports = &ports;
    // Each open makes a new channel over the same script, so requests sent through separate opens
    // still end up in one list.
    platform.AddDevice(kVxdPath, [s = script] { return std::make_unique<RecordingChannel>(s); });
    // The window shows this vector itself: tests set bytes here and read them through hw(), and
    // the other way round.
    registers.resize(0x1000, 0);
    ctx.hw = std::make_unique<HwAccess>(
        ctx, std::make_unique<W9xBackend>(platform, ctx.snapshot, kVxdPath,
                                          std::make_unique<test::VectorWindow>(registers),
                                          ctx.refusals));
  }
  HwAccess& hw() { return *ctx.hw; }

  FakePlatform platform;
  RecordingPorts ports;
  Context ctx;
  std::shared_ptr<ChannelScript> script;
  std::vector<uint8_t> registers;
};

TEST_F(W9x, RegistersAreLoadsAndStoresInTheAperture) {
  registers[0xE4] = 0x00;
  // Byte 0xE6 holds bits 16..23 of the register at 0xE4, so 0xB0 puts 0xB into the top four of
  // them.
  registers[0xE6] = 0xB0;  // ROM type 11 in bits 20..23
  EXPECT_EQ(hw().ReadReg32(0xE4) >> 20 & 0xF, 0xBu);
  hw().WriteReg16(0x1F8, 0x105);
  EXPECT_EQ(registers[0x1F8], 0x05);
  EXPECT_EQ(registers[0x1F9], 0x01);
  hw().WriteReg8(0xF60, 0x1FF);
  EXPECT_EQ(registers[0xF60], 0xFF);
  // The value 0x1FF is wider than a byte; its ninth bit must not spill into the neighbour.
  EXPECT_EQ(registers[0xF61], 0x00);
  EXPECT_TRUE(script->requests.empty());
}

TEST_F(W9x, IoGoesToThePortsAtIoBasePlusOffset) {
  hw().WritePll8(0x0D, 0x12);
  EXPECT_EQ(hw().ReadIo16(0x0E), 0x5678);
  // The PLL write makes two port writes, index then data, and the read adds the third entry.
  ASSERT_EQ(ports.log.size(), 3u);
  EXPECT_EQ(ports.log[0].port, 0xD008);
  EXPECT_EQ(ports.log[0].value, 0x83u);
  EXPECT_EQ(ports.log[1].port, 0xD00D);
  EXPECT_EQ(ports.log[1].value, 0x12u);
  EXPECT_EQ(ports.log[2].dir, 'i');
  EXPECT_EQ(ports.log[2].bits, 16u);
  EXPECT_EQ(ports.log[2].port, 0xD00E);
}

TEST_F(W9x, EveryConfigurationRequestOpensTheVxdByPath) {
  script->answer = [](const ChannelRequest&, std::vector<uint8_t>& out) {
    // The answer is taken from its low bits whatever the register: reading at 0x02 gives 0x7A10,
    // not the upper half 0x0007.
    PutWord(out, 0, 0x00077A10);
    return true;
  };
  uint32_t v = 0;
  EXPECT_EQ(hw().ReadPciConfig16(0x02, v), 0);
  EXPECT_EQ(v, 0x7A10u);
  EXPECT_EQ(hw().WritePciConfig8(0x30, 1), 0);
  EXPECT_EQ(hw().ReadPciConfig32(0x30, v), 0);

  ASSERT_EQ(platform.device_opens.size(), 3u);
  for (const auto& open : platform.device_opens) {
    EXPECT_EQ(open.path, kVxdPath);
    EXPECT_TRUE(open.how.share_read_write);
    // Windows 9x unloads a dynamically loaded VxD when its last handle closes if it was opened
    // with this flag.
    EXPECT_TRUE(open.how.delete_on_close);
    EXPECT_FALSE(open.how.create_always);
  }
  // These are the plain function numbers for a 16-bit read, an 8-bit write and a 32-bit read; the
  // NT protocol sends the same ones with 0xB104 added.
  const uint32_t codes[] = {5, 7, 6};
  const uint32_t regs[] = {0x02, 0x30, 0x30};
  const uint32_t values[] = {0, 1, 0};
  ASSERT_EQ(script->requests.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    const ChannelRequest& r = script->requests[i];
    EXPECT_EQ(r.code, codes[i]);
    // Five words: register, value and three that stay zero.
    ASSERT_EQ(r.input.size(), 20u);
    EXPECT_EQ(r.InWord(0), regs[i]);
    EXPECT_EQ(r.InWord(4), values[i]);
    EXPECT_EQ(r.InWord(8) | r.InWord(12) | r.InWord(16), 0u);
    EXPECT_EQ(r.out_size, 4u);
  }
}

TEST_F(W9x, ConfigurationFailuresReturnTwoAndLeaveOutUnchanged) {
  uint32_t v = 0xCAFEF00D;
  script->answer = [](const ChannelRequest&, std::vector<uint8_t>& out) {
    PutWord(out, 0, 0x11111111);
    return false;
  };
  // The sized calls return 2 on failure here, where the NT back end returns 1.
  EXPECT_EQ(hw().ReadPciConfig16(0x04, v), 2);
  EXPECT_EQ(v, 0xCAFEF00Du);
  EXPECT_EQ(hw().WritePciConfig16(0x04, 2), 2);

  // No device is registered on this platform, so the open itself fails rather than the request.
  // The null register window is no obstacle, as only configuration requests follow.
  FakePlatform no_driver;
  Context other(no_driver);
  HwAccess hw2(other, std::make_unique<W9xBackend>(no_driver, other.snapshot, kVxdPath, nullptr,
                                                            other.refusals));
  EXPECT_EQ(hw2.ReadPciConfig8(0x08, v), 2);
  EXPECT_EQ(v, 0xCAFEF00Du);
  uint8_t snap[96]{};
  EXPECT_EQ(hw2.PciConfigRequest(3, 0, 0, snap), 2);
}

TEST_F(W9x, SnapshotAndRomMappingComeFromTheVxd) {
  script->answer = [](const ChannelRequest& r, std::vector<uint8_t>& out) {
    if (r.code != 3 || out.size() != 96) return false;
    PutWord(out, 4, 0x7A20);
    PutWord(out, 56, 0xD001);
    PutWord(out, 80, 0x80C000A0);  // the VxD's own mapping of the ROM
    return true;
  };
  script->AddRegion(0x80C00000, 0x20000, 0x5A);
  ASSERT_EQ(hw().TakeSnapshot(), 0);
  EXPECT_EQ(ctx.snapshot.pci_device_id, 0x7A20);
  EXPECT_EQ(ctx.snapshot.io_base, 0xD000);
  EXPECT_EQ(ctx.snapshot.rom_window, 0x80C000A0u);

  uint32_t address = 0;
  // The address comes from the snapshot's rom_window, not from the argument, so TakeSnapshot has
  // to run first.
  std::unique_ptr<MemoryWindow> rom = hw().MapRom(0x000C0000, address);
  EXPECT_EQ(address, 0x80C000A0u);
  ASSERT_NE(rom, nullptr);
  // The last byte of a 0x20000-byte window is inside the region only if the window starts at
  // 0x80C00000; counted from 0x80C000A0 it would be at 0x80C2009F, past the end.
  EXPECT_EQ(rom->Read8(0x1FFFF), 0x5A);
  ASSERT_FALSE(script->memory_requests.empty());
  EXPECT_EQ(script->memory_requests.back().second, 0x20000u);
}

TEST(DelayMs, WaitsAtLeastTheRequestedTimeAcrossTheClockWrap) {
  struct Case {
    uint32_t start;
    uint32_t auto_advance;
    uint32_t n;
  };
  // The second and fourth cases cross the 32-bit wrap: 0xFFFFFF00 + 0x200 ends at 0x100.
  const Case cases[] = {{1000, 0, 250}, {0xFFFFFF00u, 0, 0x200}, {0, 7, 100}, {0xFFFFFFF0u, 3, 40}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    FakePlatform platform;
    Context ctx(platform);
    test::InstallFakeBackend(ctx);
    platform.now_ms = c.start;
    platform.auto_advance_ms = c.auto_advance;
    ctx.hw->DelayMs(c.n);
    // Unsigned subtraction stays right across the wrap: 0x100 - 0xFFFFFF00 = 0x200.
    const uint32_t elapsed = platform.now_ms - c.start;
    EXPECT_GE(elapsed, c.n);
    EXPECT_LE(elapsed, c.n + 3 * c.auto_advance + 1);  // no runaway sleeping
  }
}

TEST(DelayMs, ZeroReturnsAtOnce) {
  FakePlatform platform;
  Context ctx(platform);
  test::InstallFakeBackend(ctx);
  platform.now_ms = 500;
  platform.auto_advance_ms = 10;
  // The clock is set to advance by itself, yet it must still read exactly 500 afterwards.
  ctx.hw->DelayMs(0);
  EXPECT_EQ(platform.now_ms, 500u);
}

}  // namespace
}  // namespace vrx
