// The fast-write switch written into the system's own registry and read
// back with the registry's calls, and what happens when the system's display
// driver cannot say where its key is.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/context.h"
#include "core/text.h"
#include "entry/diag_call.h"
#include "hw/fast_write.h"
#include "platform/portable_platform.h"
#include "support/sim_fixture.h"
#include "win32/system_board.h"
#include "win32/watched_platform.h"
#include "win32/win32_helpers.h"

namespace vrx {
namespace {

using test::DeleteMachineValue;
using test::ReadMachineValue;

constexpr const char* kFastWriteOn =
    "FW is enabled, please close all applications and reboot system\n";
constexpr const char* kNoRegistryKey = "Cannot write to FW registry key\n";

TEST(SystemRegistry, CreatesNestedKeysAndReplacesTheDword) {
  const std::string parent = "Software\\VRXVBIOS tests";
  const std::string key = parent + "\\Nested\\Display";
  RegDeleteTreeA(HKEY_LOCAL_MACHINE, parent.c_str());
  std::unique_ptr<Platform> system = CreateSystemPlatform();

  ASSERT_TRUE(system->RegistrySetDword(key, "DisableAGPFW", 0x12345678));
  auto first = ReadMachineValue(key, "DisableAGPFW");
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->type, static_cast<DWORD>(REG_DWORD));
  EXPECT_EQ(first->size, 4u);
  EXPECT_EQ(first->dword, 0x12345678u);

  ASSERT_TRUE(system->RegistrySetDword(key, "DisableAGPFW", 0));  // the key exists now
  EXPECT_EQ(ReadMachineValue(key, "DisableAGPFW")->dword, 0u);
  RegDeleteTreeA(HKEY_LOCAL_MACHINE, parent.c_str());
}

struct FamilyKey {
  const char* os;
  const char* key;
  const char* value;
};

class SwitchThroughTheEntryPoint : public ::testing::TestWithParam<FamilyKey> {};

// Fast write on: the switch is set and nothing is flashed. Fast write off:
// the flash fails (no image) and the switch is still cleared afterwards.
TEST_P(SwitchThroughTheEntryPoint, LandsInTheSystemRegistry) {
  const FamilyKey& family = GetParam();
  DeleteMachineValue(family.key, family.value);
  {
    test::SystemBoard board(test::SerialBoard(family.os, 1), true);
    ASSERT_TRUE(board.ok()) << board.error();
    Context ctx(board.simulated());
    auto request = test::NewRequest(VRX_OP_FLASH);
    auto reply = test::NewReply();
    EXPECT_EQ(RunDiag(ctx, nullptr, request.get(), reply.get()), 2);
    EXPECT_STREQ(reply->message, kFastWriteOn);
    auto value = ReadMachineValue(family.key, family.value);
    ASSERT_TRUE(value.has_value()) << family.key << "\\" << family.value;
    EXPECT_EQ(value->type, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(value->dword, 1u);
  }
  {
    test::SystemBoard board(test::SerialBoard(family.os, 0), true);
    ASSERT_TRUE(board.ok()) << board.error();
    Context ctx(board.simulated());
    auto request = test::NewRequest(VRX_OP_FLASH);
    SetText(request->image_path, board.dir() + "\\missing.rom");
    auto reply = test::NewReply();
    EXPECT_EQ(RunDiag(ctx, nullptr, request.get(), reply.get()), 1) << reply->message;
    EXPECT_STRNE(reply->message, kNoRegistryKey);
    auto value = ReadMachineValue(family.key, family.value);
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(value->dword, 0u);
  }
  DeleteMachineValue(family.key, family.value);
}

INSTANTIATE_TEST_SUITE_P(
    Families, SwitchThroughTheEntryPoint,
    ::testing::Values(
        FamilyKey{"nt", "System\\CurrentControlSet\\Services\\Kqz2\\Device0", "DisableAGPFW"},
        FamilyKey{"9x", "System\\CurrentControlSet\\Services\\VxD", "AGPFastWrite"}),
    [](const auto& info) { return std::string(info.param.os == std::string("nt") ? "Nt" : "NineX"); });

// The system's display driver knows nothing of the escape, so there is no
// key to write: the entry point says so whether fast write is on or off.
TEST(SystemDisplayDriver, WithoutAKeyPathTheEntryPointReportsTheRegistry) {
  std::unique_ptr<Platform> system = CreateSystemPlatform();
  Context direct(*system);
  EXPECT_EQ(WriteFastWriteSwitch(direct, 1), 0);

  for (int fast_write : {1, 0}) {
    test::SystemBoard board(test::SerialBoard("nt", fast_write), true);
    ASSERT_TRUE(board.ok()) << board.error();
    test::WatchedPlatform platform(board.simulated(), &board.system());
    Context ctx(platform);
    auto request = test::NewRequest(VRX_OP_FLASH);
    SetText(request->image_path, board.dir() + "\\missing.rom");
    auto reply = test::NewReply();
    reply->device_id = 0xEEEE;
    EXPECT_EQ(RunDiag(ctx, nullptr, request.get(), reply.get()), 2) << fast_write;
    EXPECT_STREQ(reply->message, kNoRegistryKey) << fast_write;
    EXPECT_EQ(reply->device_id, 0xEEEE) << "the closing step is skipped";
  }
}

}  // namespace
}  // namespace vrx
