// Driver bring-up on both families: the service manager conversation, the
// device paths and flags, the requests, the texts and the stored results.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/context.h"
#include "hw/bringup.h"
#include "hw/hw_access.h"
#include "support/fake_platform.h"
#include "support/recording_channel.h"

namespace vrx {
namespace {

using test::ChannelRequest;
using test::ChannelScript;
using test::FakePlatform;
using test::PutWord;
using test::RecordingChannel;
using Log = std::vector<std::string>;

const char* const kNtDevice = "\\\\.\\vrxprtnt";
const char* const kDriverFile = "C:\\VRX\\VRXPRTNT.SYS";

// A small NT driver: device identifier, configuration reads by register
// and the map request, as the protocol defines them.
std::shared_ptr<ChannelScript> NtDriver() {
  auto script = std::make_shared<ChannelScript>();
  const std::map<uint32_t, uint32_t> config = {
      {0x00, 0x1E5A}, {0x02, 0x7A10}, {0x04, 0x0007}, {0x08, 0x80},
      {0x10, 0xE0000008}, {0x14, 0xD001}, {0x18, 0xFE000000}, {0x30, 0x000C0001}};
  script->answer = [config](const ChannelRequest& r, std::vector<uint8_t>& out) {
    switch (r.code) {
      case 0x9c4064d8:
        if (r.input.size() != 256 || out.size() != 4) return false;
        PutWord(out, 0, 0xABCD7A10);
        return true;
      case 0x9c406510: {
        auto it = config.find(r.InWord(4));
        if (r.input.size() != 8 || it == config.end()) return false;
        PutWord(out, 0, it->second);
        return true;
      }
      case 0x9c406518:
        PutWord(out, 0, 0x40000000 + r.InWord(0));
        return true;
      default:
        return false;
    }
  };
  script->AddRegion(0x400C0000, 0x20000, 0x00)->at(0) = 0x55;
  return script;
}

class NtBringUp : public ::testing::Test {
 protected:
  NtBringUp() : ctx(platform), script(NtDriver()) {}

  // The device opens on the given attempts (1-based); the others fail.
  void DeviceOpensOn(std::vector<int> attempts) {
    platform.AddDevice(kNtDevice, [this, attempts]() -> std::unique_ptr<DriverChannel> {
      ++opens;
      for (int a : attempts)
        if (a == opens) return std::make_unique<RecordingChannel>(script);
      return nullptr;
    });
  }
  int16_t Run() { return BringUpAccess(ctx, nullptr, message); }

  FakePlatform platform;
  Context ctx;
  std::shared_ptr<ChannelScript> script;
  int opens = 0;
  char message[1024] = "untouched";
};

const Log kInstall = {"open", "delete VRXPRTNT", std::string("create VRXPRTNT ") + kDriverFile,
                      "start VRXPRTNT", "close"};

TEST_F(NtBringUp, FirstCallInstallsTheServiceOpensTheDeviceAndReadsTheAdapter) {
  DeviceOpensOn({1});
  ASSERT_EQ(Run(), 0);
  EXPECT_TRUE(ctx.is_nt);
  EXPECT_FALSE(ctx.is_9x);
  EXPECT_EQ(platform.service_log, kInstall);
  ASSERT_EQ(platform.device_opens.size(), 1u);
  EXPECT_EQ(platform.device_opens[0].path, kNtDevice);
  EXPECT_TRUE(platform.device_opens[0].how.create_always);
  EXPECT_FALSE(platform.device_opens[0].how.share_read_write);
  EXPECT_FALSE(platform.device_opens[0].how.delete_on_close);

  EXPECT_EQ(ctx.adapter.device_id, 0x7A10);
  const ConfigSnapshot& s = ctx.snapshot;
  EXPECT_EQ(s.pci_vendor_id, 0x1E5A);
  EXPECT_EQ(s.pci_device_id, 0x7A10);
  EXPECT_EQ(s.pci_command, 0x0007);
  EXPECT_EQ(s.pci_class_bytes[0], 0x80);
  EXPECT_EQ(s.pci_bar0, 0xE0000008u);
  EXPECT_EQ(s.io_base, 0xD001);
  EXPECT_EQ(s.pci_bar2, 0xFE000000u);
  EXPECT_EQ(s.pci_rom_bar, 0x000C0001u);

  const ChannelRequest& map = script->requests.back();
  EXPECT_EQ(map.code, 0x9c406518u);
  EXPECT_EQ(map.InWord(0), 0x000C0000u);
  EXPECT_EQ(map.InWord(4), 0x20000u);
  EXPECT_EQ(s.rom_window, 0x400C0000u);
  ASSERT_NE(ctx.rom_memory, nullptr);
  EXPECT_EQ(ctx.rom_memory->Read8(0), 0x55);
  ASSERT_NE(ctx.hw, nullptr);
  ASSERT_NE(ctx.nt_driver, nullptr);
}

TEST_F(NtBringUp, SecondCallKeepsTheDeviceAndLeavesTheServiceManagerAlone) {
  DeviceOpensOn({1, 2, 3});
  ASSERT_EQ(Run(), 0);
  const Log first = platform.service_log;
  ctx.snapshot.pci_device_id = 0;
  ASSERT_EQ(Run(), 0);
  EXPECT_EQ(platform.service_log, first);
  EXPECT_EQ(platform.device_opens.size(), 1u);
  EXPECT_EQ(ctx.snapshot.pci_device_id, 0x7A10);  // read again through the kept device
  EXPECT_NE(ctx.rom_memory, nullptr);
}

TEST_F(NtBringUp, AFailedOpenStopsAndDeletesTheServiceAndInstallsOnceMore) {
  DeviceOpensOn({2});
  ASSERT_EQ(Run(), 0);
  Log expected = {"open", "delete VRXPRTNT", std::string("create VRXPRTNT ") + kDriverFile,
                  "start VRXPRTNT", "stop VRXPRTNT", "delete VRXPRTNT", "close"};
  expected.insert(expected.end(), kInstall.begin(), kInstall.end());
  EXPECT_EQ(platform.service_log, expected);
  EXPECT_EQ(ctx.adapter.device_id, 0x7A10);
  EXPECT_NE(ctx.rom_memory, nullptr);
}

TEST_F(NtBringUp, TwoFailedOpensReportTheDriverCannotBeLoaded) {
  DeviceOpensOn({3});
  EXPECT_EQ(Run(), 2);
  EXPECT_STREQ(message, "Unable to load device driver!\n");
  EXPECT_EQ(opens, 2);
  EXPECT_EQ(ctx.nt_driver, nullptr);
  EXPECT_EQ(ctx.hw, nullptr);
  EXPECT_TRUE(script->requests.empty());
}

TEST_F(NtBringUp, DriverFileSitsInTheProgramsDirectory) {
  const std::pair<const char*, std::string> cases[] = {
      {"C:\\VRX\\HOST.EXE", "C:\\VRX\\VRXPRTNT.SYS"},
      {"/opt/vrx/bin/vrxflash", "/opt/vrx/bin\\VRXPRTNT.SYS"},
      {"C:\\A.B\\C/host", "C:\\A.B\\C\\VRXPRTNT.SYS"},
      {"HOST.EXE", "\\VRXPRTNT.SYS"},
  };
  for (const auto& [module, file] : cases) {
    SCOPED_TRACE(module);
    FakePlatform p;
    Context c(p);
    p.module_path = module;
    char text[1024] = "";
    BringUpAccess(c, nullptr, text);
    ASSERT_GE(p.service_log.size(), 3u);
    EXPECT_EQ(p.service_log[2], "create VRXPRTNT " + file);
  }
}

TEST(BringUp, UnreadableModulePathFailsOnBothFamilies) {
  for (uint32_t version : {0x00000A00u, 0x80000004u}) {
    SCOPED_TRACE(version);
    FakePlatform platform;
    Context ctx(platform);
    platform.system_version = version;
    platform.module_path_fails = true;
    char message[1024] = "";
    EXPECT_EQ(BringUpAccess(ctx, nullptr, message), 2);
    EXPECT_STREQ(message, "Can't find VxD path!\n");
    EXPECT_EQ(ctx.is_9x, version == 0x80000004u);
    EXPECT_TRUE(platform.service_log.empty());
    EXPECT_TRUE(platform.device_opens.empty());
  }
}

// --- 9x --------------------------------------------------------------------

const char* const kVxd = "\\\\.\\C:\\VRXTOO~1\\VRXPRT9X.VXD";

std::vector<uint8_t> Snapshot9x() {
  std::vector<uint8_t> b(96, 0);
  PutWord(b, 0, 0x1E5A);
  PutWord(b, 4, 0x7A10);
  PutWord(b, 8, 0x0003);
  PutWord(b, 12, 0x0290);
  PutWord(b, 16, 0x81);
  PutWord(b, 48, 0xE0000008);
  PutWord(b, 56, 0xD001);
  PutWord(b, 64, 0xFE000000);
  PutWord(b, 76, 0x000C0001);
  PutWord(b, 80, 0x830C0010);
  return b;
}

class W9xBringUp : public ::testing::Test {
 protected:
  W9xBringUp() : ctx(platform), script(std::make_shared<ChannelScript>()) {
    platform.system_version = 0x80000004;
    platform.module_path = "C:\\VRX Tools\\HOST.EXE";
    platform.short_paths["C:\\VRX Tools"] = "C:\\VRXTOO~1";
    platform.AddDevice(kVxd, [s = script] { return std::make_unique<RecordingChannel>(s); });
    script->answer = [this](const ChannelRequest& r, std::vector<uint8_t>& out) {
      if (r.code == refuse) return false;
      if (r.code == 1 && out.size() == 48) {
        for (uint32_t i = 0; i < 5; ++i) PutWord(out, 4 * i, info[i]);
        return true;
      }
      if (r.code == 2 && out.size() == 48) {
        PutWord(out, 0, 0x000C0000);
        return true;
      }
      if (r.code == 3 && out.size() == 96) {
        out = Snapshot9x();
        return true;
      }
      return false;
    };
    registers = script->AddRegion(0x82000000, 0x10000);
    script->AddRegion(0x830C0000, 0x20000, 0xA5);
  }
  int16_t Run() { return BringUpAccess(ctx, nullptr, message); }

  FakePlatform platform;
  Context ctx;
  std::shared_ptr<ChannelScript> script;
  std::shared_ptr<std::vector<uint8_t>> registers;
  const uint32_t info[5] = {0x00017A10, 0xE0000000, 0xFE000000, 0x81000000, 0x82000000};
  uint32_t refuse = 0;
  char message[1024] = "untouched";
};

TEST_F(W9xBringUp, OpensTheVxdByShortPathAndStoresWhatItAnswers) {
  ctx.adapter.phys_memory_base = 0x1234;
  ASSERT_EQ(Run(), 0);
  EXPECT_TRUE(ctx.is_9x);
  EXPECT_FALSE(ctx.is_nt);
  ASSERT_EQ(platform.device_opens.size(), 1u);
  EXPECT_EQ(platform.device_opens[0].path, kVxd);
  EXPECT_TRUE(platform.device_opens[0].how.share_read_write);
  EXPECT_TRUE(platform.device_opens[0].how.delete_on_close);
  EXPECT_TRUE(platform.service_log.empty());

  std::vector<uint32_t> codes;
  for (const auto& r : script->requests) codes.push_back(r.code);
  EXPECT_EQ(codes, (std::vector<uint32_t>{1, 2, 3}));

  const AdapterInfo& a = ctx.adapter;
  EXPECT_EQ(a.device_id, 0x7A10);
  EXPECT_EQ(a.phys_memory_base, 0xE0000000u);
  EXPECT_EQ(a.phys_register_base, 0xFE000000u);
  EXPECT_EQ(a.logical_memory_base, 0x81000000u);
  EXPECT_EQ(a.register_aperture, 0x82000000u);
  EXPECT_EQ(a.phys_rom_base, 0x000C0000u);
  EXPECT_STREQ(message, "Physical ROM Base address\t= 0xc0000\n");

  EXPECT_EQ(ctx.snapshot.pci_status, 0x0290);
  EXPECT_EQ(ctx.snapshot.pci_class_bytes[0], 0x81);
  EXPECT_EQ(ctx.snapshot.io_base, 0xD000);
  EXPECT_EQ(ctx.snapshot.rom_window, 0x830C0010u);
  ASSERT_NE(ctx.rom_memory, nullptr);
  EXPECT_EQ(ctx.rom_memory->Read8(0), 0xA5);
  EXPECT_EQ(ctx.rom_memory->Size(), 0x20000u);

  // Registers now reach the aperture the VxD mapped, with no request.
  ASSERT_NE(ctx.hw, nullptr);
  (*registers)[0xF60] = 0x10;
  const std::size_t before = script->requests.size();
  EXPECT_EQ(ctx.hw->ReadReg8(0xF60), 0x10);
  EXPECT_EQ(script->requests.size(), before);
  EXPECT_EQ(ctx.nt_driver, nullptr);
}

TEST_F(W9xBringUp, AVxdThatCannotBeOpenedIsReportedByItsError) {
  const std::pair<uint32_t, const char*> cases[] = {
      {50, "Unable to open VxD,\n  device does not support DeviceIOCTL.\n"},
      {2, "Can't find VxD path!\n"},
  };
  for (const auto& [error, text] : cases) {
    SCOPED_TRACE(error);
    FakePlatform p;
    Context c(p);
    p.system_version = 0x80000004;
    p.unknown_device_error = error;
    char buffer[1024] = "";
    EXPECT_EQ(BringUpAccess(c, nullptr, buffer), 2);
    EXPECT_STREQ(buffer, text);
    EXPECT_EQ(c.hw, nullptr);
  }
}

TEST_F(W9xBringUp, ARefusedRequestEndsBringUpWithItsText) {
  const std::pair<uint32_t, const char*> cases[] = {
      {1, "VRX Kestra family of ASIC must be present for this program to work.\n"},
      {2, "System error 31.  Device does not support the requested API\n"},
      {3, "System error 31.  Device does not support the requested API\n"},
  };
  for (const auto& [code, text] : cases) {
    SCOPED_TRACE(code);
    refuse = code;
    script->requests.clear();
    ctx.hw.reset();
    EXPECT_EQ(Run(), 2);
    EXPECT_STREQ(message, text);
    EXPECT_EQ(script->requests.back().code, code);
    EXPECT_EQ(ctx.hw, nullptr);
  }
}

}  // namespace
}  // namespace vrx
