/*
 * Runs the diagnostic entry point against a fake platform and adapter to pin what surrounds an
 * operation: bring-up, the search for and parsing of the configuration file, the fast-write switch
 * around a flash, and the closing step that puts the adapter's IDs in the reply. The fixture fills
 * the reply with marker values, so a test can tell from what survived how far a call got. In these
 * tests status 2 means the surrounding steps stopped the call, and 1 that the operation itself
 * failed. The last test goes through the exported function on the real platform instead.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/context.h"
#include "core/text.h"
#include "entry/diag_call.h"
#include "support/fake_nt_driver.h"
#include "support/fake_platform.h"
#include "vrxvbios/vrx_diag.h"

namespace vrx {
namespace {

namespace fs = std::filesystem;

void SetEnv(const char* name, const std::string& value) {
#if defined(_WIN32)
  _putenv_s(name, value.c_str());
#else
  setenv(name, value.c_str(), 1);
#endif
}

void UnsetEnv(const char* name) {
#if defined(_WIN32)
  // On Windows, setting an empty value removes the variable from the environment.
  _putenv_s(name, "");
#else
  unsetenv(name);
#endif
}

#if defined(_WIN32)
// Opened paths are compared as plain strings, so expectations must be joined with the platform's
// own separator.
const std::string kSep = "\\";
#else
const std::string kSep = "/";
#endif

// Device 7A10 matches the fixture's adapter. Both an asic and a rom entry are needed, since a call
// stops with status 2 when either table is empty.
constexpr const char* kConfig =
    "asic 7A10 FFF0 Sample FFFF 0 0\n"
    "asic_sf 7A10 FFF0 Sample-SF FFFF 0 0\n"
    "rom B5BF SST39SF010A 20000 0\n";

// Gives each test its own directory, platform, adapter and context. Tests change platform and
// adapter after the context is built and rely on the next call seeing the change.
class Entry : public ::testing::Test {
 protected:
  void SetUp() override {
    // A value inherited from the developer's shell would redirect the search away from the test
    // directory.
    UnsetEnv("VRXVBIOS_HOME");
    // The random number keeps simultaneous runs apart, and the test name tells whose directory was
    // left behind after a crash.
    dir = fs::temp_directory_path() /
          ("vrx_entry_" + std::to_string(std::random_device{}()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir);
    // This is the path of the program file, not its directory: the last component is dropped when
    // looking for the configuration. No such file has to exist.
    platform.module_path = dir.string() + kSep + "host";
    InstallFakeNtDriver(platform, adapter);
    std::memset(reply.get(), 0, sizeof *reply);
    // Neither this text nor 0xEEEE is a result the tests expect from a call, so finding them
    // afterwards proves the field was not written.
    SetText(reply->message, "untouched");
    reply->device_id = 0xEEEE;
    reply->vendor_id = 0xEEEE;
  }
  void TearDown() override { fs::remove_all(dir); }

  void WriteConfig(const std::string& text) { std::ofstream(dir / "VRXVBIOS.CFG") << text; }
  std::string ConfigPath() const { return dir.string() + kSep + "VRXVBIOS.CFG"; }
  // The ".." stays unresolved because the platform records the path text exactly as it was opened.
  std::string SharedConfigPath() const {
    return dir.string() + kSep + ".." + kSep + "share" + kSep + "vrxvbios" + kSep + "VRXVBIOS.CFG";
  }

  // Context, request and reply are reused, so a second call in the same test starts with what the
  // first left. Markers must be set again by hand before they can prove anything.
  int16_t Call(int16_t operation) {
    request->operation = operation;
    return RunDiag(ctx, nullptr, request.get(), reply.get());
  }
  std::string Message() const { return reply->message; }
  bool OpenedConfig() const {
    for (const auto& p : platform.opened_files)
      if (p.find("VRXVBIOS.CFG") != std::string::npos) return true;
    return false;
  }

  fs::path dir;
  // Declared before ctx, which is built from it, so that it is constructed first and destroyed
  // last.
  test::FakePlatform platform;
  test::FakeNtAdapter adapter = test::FakeNtAdapter::Make(0x1E5A, 0x7A10);
  Context ctx{platform};
  std::unique_ptr<DiagRequest> request = std::make_unique<DiagRequest>();
  std::unique_ptr<DiagReply> reply = std::make_unique<DiagReply>();
};

TEST_F(Entry, UnknownOperationRunsNothingButReportsTheAdapter) {
  WriteConfig(kConfig);
  for (int16_t op : {5, -1}) {
    EXPECT_EQ(Call(op), 0) << op;
    EXPECT_EQ(Message(), "untouched");
    EXPECT_EQ(reply->device_id, 0x7A10);
    EXPECT_EQ(reply->vendor_id, 0x1E5A);
  }
  // The counter adds up over calls: one for each of the two operations tried.
  EXPECT_EQ(platform.calls_finished, 2);
}

TEST_F(Entry, ReportsTheAliasAsItsSibling) {
  // Offset 2 of PCI configuration space holds the device ID. The adapter now says 0x7A11, yet the
  // reply must give 0x7A10.
  adapter.SetConfig16(0x02, 0x7A11);
  WriteConfig(kConfig);
  EXPECT_EQ(Call(7), 0);
  EXPECT_EQ(reply->device_id, 0x7A10);
}

TEST_F(Entry, BringUpFailureReturnsBeforeTheConfigurationIsLookedFor) {
  WriteConfig(kConfig);
  test::FakePlatform no_driver;  // no device behind the driver path
  no_driver.module_path = platform.module_path;
  Context bare{no_driver};
  request->operation = 1;
  EXPECT_EQ(RunDiag(bare, nullptr, request.get(), reply.get()), 2);
  EXPECT_EQ(Message(), "Unable to load device driver!\n");
  EXPECT_TRUE(no_driver.opened_files.empty());
  // A call that never brought the adapter up has nothing to finish. Failures after bring-up, such
  // as a missing configuration file, do count as one.
  EXPECT_EQ(no_driver.calls_finished, 0);
  EXPECT_EQ(reply->device_id, 0xEEEE);
}

TEST_F(Entry, MissingConfigurationFileIsLookedForBesideTheProgramThenInShare) {
  EXPECT_EQ(Call(1), 2);
  EXPECT_EQ(Message(), "Error in opening configuration file \"VRXVBIOS.CFG\".\n");
  const std::vector<std::string> tried = {ConfigPath(), SharedConfigPath()};
  EXPECT_EQ(platform.opened_files, tried);
  EXPECT_EQ(reply->device_id, 0xEEEE);
  EXPECT_EQ(platform.calls_finished, 1);
}

TEST_F(Entry, InstalledTreeFindsTheConfigurationInShare) {
  // bin/host with share/vrxvbios/VRXVBIOS.CFG beside bin, as installed.
  fs::create_directories(dir / "bin");
  fs::create_directories(dir / "share" / "vrxvbios");
  std::ofstream(dir / "share" / "vrxvbios" / "VRXVBIOS.CFG") << kConfig;
  platform.module_path = (dir / "bin").string() + kSep + "host";
  // Operation 9 is unknown and runs nothing, so status 0 shows that the configuration was found
  // and accepted.
  EXPECT_EQ(Call(9), 0) << Message();
  EXPECT_EQ(platform.opened_files.back(), (dir / "bin").string() + kSep + ".." + kSep + "share" +
                                              kSep + "vrxvbios" + kSep + "VRXVBIOS.CFG");
}

TEST_F(Entry, ProgramDirectoryComesBeforeShare) {
  WriteConfig(kConfig);
  EXPECT_EQ(Call(9), 0) << Message();
  EXPECT_EQ(platform.opened_files, std::vector<std::string>{ConfigPath()});
}

TEST_F(Entry, ProgramPathWithoutSeparatorLooksAtTheRoot) {
  platform.module_path = "host";
  EXPECT_EQ(Call(1), 2);
  ASSERT_FALSE(platform.opened_files.empty());
  // Without a separator the directory part is empty, which leaves the separator followed by the
  // file name.
  EXPECT_EQ(platform.opened_files.front(), kSep + "VRXVBIOS.CFG");
}

TEST_F(Entry, HomeVariableNamesTheConfigurationDirectory) {
  const fs::path home = dir / "home";
  fs::create_directories(home);
  std::ofstream(home / "VRXVBIOS.CFG") << kConfig;
  SetEnv("VRXVBIOS_HOME", home.string());
  // The status is kept so that the variable can be removed before the checks and does not reach
  // later tests.
  const int16_t status = Call(9);
  UnsetEnv("VRXVBIOS_HOME");
  EXPECT_EQ(status, 0);
  EXPECT_EQ(platform.opened_files.back(), home.string() + kSep + "VRXVBIOS.CFG");
}

TEST_F(Entry, HomeVariableIsTheOnlyPlaceLookedAtWhenSet) {
  WriteConfig(kConfig);  // beside the program, yet not taken
  const std::string home = (dir / "elsewhere").string();
  SetEnv("VRXVBIOS_HOME", home);
  const int16_t status = Call(9);
  UnsetEnv("VRXVBIOS_HOME");
  EXPECT_EQ(status, 2);
  EXPECT_EQ(platform.opened_files, std::vector<std::string>{home + kSep + "VRXVBIOS.CFG"});
}

TEST_F(Entry, UnreadableProgramPathAfterBringUp) {
  // Bring-up reads the path before it opens the driver; losing it then
  // leaves the configuration without a directory.
  platform.AddDevice("\\\\.\\vrxprtnt", [this]() -> std::unique_ptr<DriverChannel> {
    // The flag is raised at the moment the driver is opened. Raised before the call, it would
    // already affect the read that bring-up makes.
    platform.module_path_fails = true;
    return std::make_unique<test::FakeNtDriver>(adapter);
  });
  EXPECT_EQ(Call(1), 2);
  EXPECT_EQ(Message(), "Can't find DLL & CFG path!\n");
  EXPECT_FALSE(OpenedConfig());
}

TEST_F(Entry, UnsupportedDevice) {
  adapter.SetConfig16(0x02, 0x7AFF);
  WriteConfig(kConfig);
  EXPECT_EQ(Call(1), 2);
  EXPECT_EQ(Message(),
            "This utility does not support this graphic device.\n"
            "BIOS structure maybe slightly different.\n");
  EXPECT_EQ(reply->device_id, 0xEEEE);
  EXPECT_EQ(platform.calls_finished, 1);
}

TEST_F(Entry, EmptyTables) {
  struct Case {
    const char* config;
    const char* message;
  };
  // The ASIC table is checked first: the file with neither entry gets the ASIC message, and the
  // ROM message appears only once an asic line is present.
  const Case cases[] = {
      {"rom B5BF SST39SF010A 20000 0\n", "No ASIC is defined in \"VRXVBIOS.CFG\".\n"},
      {"asic 7A10 FFF0 Sample FFFF 0 0\n", "No ROM is defined in \"VRXVBIOS.CFG\".\n"},
      {"; nothing\n", "No ASIC is defined in \"VRXVBIOS.CFG\".\n"},
  };
  for (const Case& c : cases) {
    WriteConfig(c.config);
    EXPECT_EQ(Call(0), 2) << c.config;
    EXPECT_EQ(Message(), c.message);
    EXPECT_EQ(reply->device_id, 0xEEEE);
  }
}

TEST_F(Entry, NullReplySkipsTheClosingStepOnly) {
  WriteConfig(kConfig);
  request->operation = 1;
  // Any status but 2 shows the call got past the set-up steps and into the operation without a
  // reply to write to.
  EXPECT_NE(RunDiag(ctx, nullptr, request.get(), nullptr), 2);
  EXPECT_EQ(platform.calls_finished, 1);
  request->operation = 8;
  EXPECT_EQ(RunDiag(ctx, nullptr, request.get(), nullptr), 0);
}

TEST_F(Entry, NullRequest) {
  EXPECT_EQ(RunDiag(ctx, nullptr, nullptr, reply.get()), 2);
  EXPECT_NE(Message(), "untouched");
  EXPECT_FALSE(Message().empty());
  // The request is rejected before any device is opened, so there is no bring-up to undo.
  EXPECT_TRUE(platform.device_opens.empty());
  EXPECT_EQ(RunDiag(ctx, nullptr, nullptr, nullptr), 2);
}

// Cut at its last byte, the path would name another file.
TEST_F(Entry, APathWithoutAnEndInsideItsFieldOpensNothing) {
  WriteConfig(kConfig);
  // Filling the whole field leaves no NUL in its 1024 bytes.
  std::memset(request->image_path, 'A', sizeof request->image_path);
  std::memset(request->source_path, 'B', sizeof request->source_path);
  EXPECT_EQ(Call(0), 1);  // load and compare reads the image path
  EXPECT_EQ(Message(),
            "The request's image_path has no terminating NUL within its 1024 bytes; no file was "
            "opened.");
  EXPECT_EQ(platform.opened_files.back(), ConfigPath());
  EXPECT_NE(reply->device_id, 0xEEEE);  // an operation's failure: the closing step runs
  EXPECT_EQ(request->image_path[sizeof request->image_path - 1], 'A');  // the host's copy is left alone
}

void RecordPercent(int32_t) {}

TEST_F(Entry, StoresTheHostsProgressCallback) {
  WriteConfig(kConfig);
  VRX_ProgressCallback callback = &RecordPercent;
  // The pointer's bytes are copied into the request field, and the comparison below shows they
  // come back as the same function pointer. Operation 5 runs nothing, so storing the callback does
  // not depend on a known operation.
  std::memcpy(request->progress_callback, &callback, sizeof callback);
  Call(5);
  EXPECT_EQ(ctx.progress, callback);
}

TEST_F(Entry, FlashWithFastWriteOnAsksForAReboot) {
  WriteConfig(kConfig);
  // 0x10 is the fast-write bit. While it is set the flash is put off: DisableAGPFW becomes 1 and
  // the user is asked to reboot.
  adapter.registers[0xF60] = 0x10;
  platform.escape_path = "System\\Kqz\\Device0";
  // Ten bytes are the nine characters of the name plus the terminating NUL.
  std::memcpy(request->image_path, "image.bin", 10);
  EXPECT_EQ(Call(2), 2);
  EXPECT_EQ(Message(), "FW is enabled, please close all applications and reboot system\n");
  EXPECT_EQ(platform.registry["System\\Kqz\\Device0"]["DisableAGPFW"], 1u);
  EXPECT_EQ(reply->device_id, 0xEEEE);
  EXPECT_EQ(platform.opened_files.back(), ConfigPath());  // the image was never opened
}

TEST_F(Entry, FlashWithFastWriteOnAndNoRegistry) {
  WriteConfig(kConfig);
  // The fast-write bit counts even with all its neighbours set. No escape_path is given, so the
  // registry key cannot be written.
  adapter.registers[0xF60] = 0xFF;
  EXPECT_EQ(Call(2), 2);
  EXPECT_EQ(Message(), "Cannot write to FW registry key\n");
}

TEST_F(Entry, FlashClearsTheSwitchAfterwards) {
  WriteConfig(kConfig);
  adapter.registers[0xF60] = 0xEF;  // every bit but the fast-write bit
  platform.escape_path = "System\\Kqz\\Device0";
  const int16_t status = Call(2);  // no image: the flash step itself fails
  EXPECT_EQ(status, 1);
  EXPECT_EQ(platform.registry["System\\Kqz\\Device0"]["DisableAGPFW"], 0u);
  EXPECT_EQ(reply->device_id, 0x7A10);

  // With the key gone, the switch cannot be cleared after the flash. That failure replaces the
  // flash's own status 1 with 2 and skips the closing step, hence the renewed markers.
  platform.escape_path.reset();
  SetText(reply->message, "untouched");
  reply->device_id = 0xEEEE;
  EXPECT_EQ(Call(2), 2);
  EXPECT_EQ(Message(), "Cannot write to FW registry key\n");
  EXPECT_EQ(reply->device_id, 0xEEEE);
}

// A system without a display driver has no switch to restore: the flash
// operation's own verdict stands, and the closing step runs. A set fast-write
// bit still stops the flash before the image is read.
TEST_F(Entry, WithoutADisplayDriverTheFlashKeepsItsVerdict) {
  WriteConfig(kConfig);
  platform.has_display_driver = false;
  adapter.registers[0xF60] = 0xEF;
  EXPECT_EQ(Call(2), 1);  // no image: the flash step itself fails
  EXPECT_EQ(Message().find("FW registry"), std::string::npos) << Message();
  EXPECT_FALSE(Message().empty());
  EXPECT_EQ(reply->device_id, 0x7A10);

  // With the bit set the switch would have to be written, which is impossible without a display
  // driver, so the call ends with 2 instead of the flash's verdict.
  adapter.registers[0xF60] = 0x10;
  reply->device_id = 0xEEEE;
  EXPECT_EQ(Call(2), 2);
  EXPECT_EQ(Message(), "Cannot write to FW registry key\n");
  EXPECT_EQ(reply->device_id, 0xEEEE);
  EXPECT_EQ(platform.opened_files.back(), ConfigPath());
}

// The exported function on this machine's own platform, asked for the
// access-driver protocol, which it has no driver for.
TEST(VrxDiag, WithoutAnAccessDriver) {
  SetEnv("VRXVBIOS_BACKEND", "nt");
  auto request = std::make_unique<DiagRequest>();
  auto reply = std::make_unique<DiagReply>();
  std::memset(request.get(), 'A', sizeof *request);  // unterminated texts
  // Set after the fill, which would otherwise have overwritten it.
  request->operation = 1;
  EXPECT_EQ(VRX_Diag(nullptr, nullptr, reply.get()), 2);
  EXPECT_EQ(VRX_Diag(nullptr, request.get(), reply.get()), 2);
  EXPECT_STREQ(reply->message, "Unable to load device driver!\n");
}

}  // namespace
}  // namespace vrx
