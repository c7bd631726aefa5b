// Driver bring-up on the real NT service manager with no access driver on
// the machine: the service is created, cannot start, the device cannot be
// opened, the whole install is tried once more, and nothing is left behind.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/context.h"
#include "hw/bringup.h"
#include "platform/portable_platform.h"
#include "vrxvbios/vrx_diag.h"
#include "win32/watched_platform.h"
#include "win32/win32_helpers.h"

namespace vrx {
namespace {

using test::ProgramDirectory;
using test::QueryServiceFacts;

constexpr const char* kService = "VRXPRTNT";
constexpr const char* kNoDriver = "Unable to load device driver!\n";

// The answers to the delete before a creation and to the stop depend on
// what an earlier run left; the test cares only that the calls were made.
std::vector<std::string> WithoutIncidentalAnswers(const std::vector<std::string>& calls) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < calls.size(); ++i) {
    std::string c = calls[i];
    const bool after_open = i > 0 && calls[i - 1] == "open ok";
    if (c.rfind("stop ", 0) == 0 || (after_open && c.rfind("delete ", 0) == 0))
      c = c.substr(0, c.rfind(' '));
    out.push_back(c);
  }
  return out;
}

TEST(NtBringUpOnTheSystem, NoAccessDriverFailsAfterTheRetryAndRemovesTheService) {
  std::unique_ptr<Platform> system = CreateSystemPlatform();
  test::WatchedPlatform watched(*system);
  Context ctx(watched);
  char message[1024] = "untouched";

  EXPECT_EQ(BringUpAccess(ctx, nullptr, message), 2);
  EXPECT_STREQ(message, kNoDriver);
  EXPECT_TRUE(ctx.is_nt);
  EXPECT_EQ(ctx.nt_driver, nullptr);

  const std::vector<std::string> round = {
      "open ok", "delete VRXPRTNT", "create VRXPRTNT ok", "start VRXPRTNT failed",
      "stop VRXPRTNT", "delete VRXPRTNT ok", "close"};
  std::vector<std::string> both = round;
  both.insert(both.end(), round.begin(), round.end());
  EXPECT_EQ(WithoutIncidentalAnswers(watched.service_calls), both);
  EXPECT_EQ(watched.opened_devices,
            (std::vector<std::string>{"\\\\.\\vrxprtnt failed", "\\\\.\\vrxprtnt failed"}));

  // Each creation registered an on-demand kernel driver whose file lies
  // beside the running program.
  ASSERT_EQ(watched.created.size(), 2u);
  for (const auto& facts : watched.created) {
    ASSERT_TRUE(facts.has_value());
    EXPECT_EQ(facts->type, static_cast<DWORD>(SERVICE_KERNEL_DRIVER));
    EXPECT_EQ(facts->start, static_cast<DWORD>(SERVICE_DEMAND_START));
    EXPECT_EQ(facts->binary, ProgramDirectory() + "\\VRXPRTNT.SYS");
  }
  EXPECT_FALSE(QueryServiceFacts(kService).has_value()) << "the service was left installed";
}

// The shipped library, loaded as a host loads it, with no back end chosen:
// the system version picks NT and the same failure reaches the reply.
TEST(NtBringUpOnTheSystem, TheShippedLibraryReportsTheMissingDriver) {
  _putenv_s("VRXVBIOS_BACKEND", "");
  const std::string dll = ProgramDirectory() + "\\..\\VRXVBIOS.DLL";
  HMODULE module = LoadLibraryA(dll.c_str());
  ASSERT_NE(module, nullptr) << dll;
  using DiagFn = int16_t(VRX_CALL*)(void*, DiagRequest*, DiagReply*);
  auto diag = reinterpret_cast<DiagFn>(reinterpret_cast<void*>(GetProcAddress(module, "VRX_Diag")));
  ASSERT_NE(diag, nullptr);

  auto request = std::make_unique<DiagRequest>();
  auto reply = std::make_unique<DiagReply>();
  std::memset(request.get(), 0, sizeof *request);
  std::memset(reply.get(), 0, sizeof *reply);
  request->operation = VRX_OP_DETECT;
  reply->device_id = 0xEEEE;

  EXPECT_EQ(diag(nullptr, request.get(), reply.get()), 2);
  EXPECT_STREQ(reply->message, kNoDriver);
  EXPECT_EQ(reply->device_id, 0xEEEE) << "a failed bring-up writes no IDs";
  EXPECT_FALSE(QueryServiceFacts(kService).has_value());
  FreeLibrary(module);
}

}  // namespace
}  // namespace vrx
