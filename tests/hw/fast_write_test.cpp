// The fast-write test bit and the display driver's registry switch.
#include <gtest/gtest.h>

#include <string>

#include "core/context.h"
#include "hw/fast_write.h"
#include "support/fake_backend.h"
#include "support/fake_platform.h"
#include "support/recording_channel.h"

namespace vrx {
namespace {

using test::FakePlatform;
using test::GetWord;

const std::string kDriverKey = "System\\CurrentControlSet\\Services\\Kqz2\\Device0";

TEST(FastWrite, OnlyBitFourOfRegisterF60Counts) {
  const std::pair<uint32_t, bool> cases[] = {{0xEF, false}, {0x10, true}, {0x00, false}, {0xFF, true}};
  for (const auto& [value, on] : cases) {
    FakePlatform platform;
    Context ctx(platform);
    test::InstallFakeBackend(ctx).registers[0xF60] = value | 0xFFFFFF00u;  // neighbours set
    EXPECT_EQ(FastWriteEnabled(ctx), on) << std::hex << value;
  }
}

class Switch : public ::testing::Test {
 protected:
  Switch() : ctx(platform) { platform.escape_path = kDriverKey; }
  FakePlatform platform;
  Context ctx;
};

TEST_F(Switch, NtWritesDisableAgpfwUnderThePathAsReturned) {
  ctx.is_nt = true;
  EXPECT_EQ(SetFastWriteSwitch(ctx), 1);
  ASSERT_EQ(platform.registry.size(), 1u);
  EXPECT_EQ(platform.registry.at(kDriverKey).at("DisableAGPFW"), 1u);
  EXPECT_EQ(ClearFastWriteSwitch(ctx), 1);
  EXPECT_EQ(platform.registry.at(kDriverKey).at("DisableAGPFW"), 0u);

  ASSERT_EQ(platform.escapes.size(), 2u);
  const auto& e = platform.escapes[0];
  EXPECT_EQ(e.code, 0x7306);
  ASSERT_EQ(e.input.size(), 16u);
  EXPECT_EQ(GetWord(e.input, 0), 16u);
  EXPECT_EQ(GetWord(e.input, 4), 0x110004u);
  EXPECT_EQ(e.out_size, 1288);
  EXPECT_EQ(e.out_first_word, 1288u);
}

TEST_F(Switch, NineXCutsTheKqzComponentAndWritesAgpFastWrite) {
  ctx.is_9x = true;
  EXPECT_EQ(SetFastWriteSwitch(ctx), 1);
  ASSERT_EQ(platform.registry.size(), 1u);
  EXPECT_EQ(platform.registry.at("System\\CurrentControlSet\\Services\\VxD").at("AGPFastWrite"), 1u);
  EXPECT_EQ(ClearFastWriteSwitch(ctx), 1);
  EXPECT_EQ(platform.registry.at("System\\CurrentControlSet\\Services\\VxD").at("AGPFastWrite"), 0u);
}

TEST_F(Switch, NineXCutsAtTheFirstKqz) {
  ctx.is_9x = true;
  platform.escape_path = "A\\B\\KqzX\\0000\\Kqz9";
  EXPECT_EQ(WriteFastWriteSwitch(ctx, 1), 1);
  EXPECT_EQ(platform.registry.count("A\\B\\VxD"), 1u);
}

TEST_F(Switch, FailuresReturnZeroAndWriteNothing) {
  struct Case {
    const char* name;
    bool nine_x;
    std::optional<std::string> path;
    bool registry_fails;
  };
  const Case cases[] = {
      {"escape fails", false, std::nullopt, false},
      {"registry refuses", false, kDriverKey, true},
      {"registry refuses 9x", true, kDriverKey, true},
      {"empty path", false, std::string(), false},
      {"path of 256 characters", false, std::string(256, 'k'), false},
      {"9x path without Kqz", true, std::string("System\\Services\\Display\\0000"), false},
      {"9x path starting with Kqz", true, std::string("Kqz2\\Device0"), false},
      {"9x path too long", true, std::string(300, 'a') + "\\Kqz2", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatform p;
    Context x(p);
    x.is_9x = c.nine_x;
    x.is_nt = !c.nine_x;
    p.escape_path = c.path;
    p.registry_fails = c.registry_fails;
    EXPECT_EQ(SetFastWriteSwitch(x), 0);
    EXPECT_TRUE(p.registry.empty());
  }
}

TEST_F(Switch, ALongestPathOf255CharactersStillFits) {
  ctx.is_nt = true;
  const std::string path(255, 'k');
  platform.escape_path = path;
  EXPECT_EQ(SetFastWriteSwitch(ctx), 1);
  EXPECT_EQ(platform.registry.count(path), 1u);
}

}  // namespace
}  // namespace vrx
