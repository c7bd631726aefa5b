// Worked cases use m = 12 (PLL register 0x28) and ref = 2700 unless said
// otherwise; the arithmetic is written next to each expectation.
#include <gtest/gtest.h>

#include "core/adapter_info.h"
#include "core/context.h"
#include "edit/clock_synthesis.h"
#include "support/fake_backend.h"
#include "support/fake_platform.h"

namespace vrx {
namespace {

constexpr int32_t kRef = 2700;

class ClockTest : public ::testing::Test {
 protected:
  ClockTest() : fake(test::InstallFakeBackend(ctx)) {
    fake.pll[0x28 / 4] = 12;  // reference divider
    fake.registers[0x158] = 0;
  }
  void MakeFamily(uint16_t flag) { ctx.adapter.flags[flag] = 1; }

  test::FakePlatform platform;
  Context ctx{platform};
  test::FakeBackend& fake;
  BiosInfo info;
};

TEST(ClockArithmetic, RoundAboveHalfRoundsStrictlyAboveOneHalf) {
  EXPECT_EQ(RoundAboveHalf(2.5f), 2);
  EXPECT_EQ(RoundAboveHalf(2.51f), 3);
  EXPECT_EQ(RoundAboveHalf(2.49f), 2);
  EXPECT_EQ(RoundAboveHalf(7.0f), 7);
  // Truncation is 16 bits wide: 46680 wraps to 46680 - 65536 = -18856, and
  // 46680 - (-18856) is above one half.
  EXPECT_EQ(RoundAboveHalf(46680.0f), -18855);
  EXPECT_EQ(RoundAboveHalf(-2.5f), -2);
  // Far outside int16 the wrap keeps the low 16 bits of the whole number.
  EXPECT_EQ(RoundAboveHalf(65537.75f), 2);              // 65537 wraps to 1
  EXPECT_EQ(RoundAboveHalf(-65537.0f), -1);             // -65537 wraps to -1
  EXPECT_EQ(RoundAboveHalf(2147483904.0f), 257);       // 2^31 + 256 wraps to 256
  EXPECT_EQ(RoundAboveHalf(1e30f), 1);                  // wraps to 0
  // 2^33 + 3 * 2^16 and 2^40 wrap to 0, and lie above it by far more than half.
  EXPECT_EQ(RoundAboveHalf(8589934592.0f + 196608.0f), 1);
  EXPECT_EQ(RoundAboveHalf(1099511627776.0f), 1);
  EXPECT_EQ(RoundAboveHalf(-1099511627776.0f), 0);
}

TEST(ClockArithmetic, FeedbackDividerRoundsOnlyFrom20000Up) {
  // q = t * p * m / (2 * ref) with p = 2, m = 1, ref = 100: q = t / 100.
  EXPECT_DOUBLE_EQ(FeedbackDividerFor(20050, 2, 100, 1), 200);  // 200.5 rounds down
  EXPECT_DOUBLE_EQ(FeedbackDividerFor(20051, 2, 100, 1), 201);  // 200.51 rounds up
  EXPECT_DOUBLE_EQ(FeedbackDividerFor(19950, 2, 100, 1), 199.5);  // stays fractional
  // 7390 * 2 * 1 / 200 = 73.9: the caller truncates it to 73.
  EXPECT_EQ(static_cast<int>(FeedbackDividerFor(7390, 2, 100, 1)), 73);
  EXPECT_DOUBLE_EQ(FeedbackDividerFor(20000, 2, 0, 1), 0);  // no reference
}

TEST(ClockArithmetic, OutputFrequencyAndPostDividerCodes) {
  // 2700 * 89 * 2 / (12 * 2) = 480600 / 24 = 20025
  EXPECT_DOUBLE_EQ(PllOutputFrequency(2, 89, kRef, 12), 20025.0);
  EXPECT_DOUBLE_EQ(PllOutputFrequency(2, 89, kRef, 0), 0.0);
  const int32_t posts[] = {1, 2, 4, 8, 3, 16};
  const int16_t codes[] = {1, 2, 3, 4, 0, 0};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(PostDividerCode(posts[i]), codes[i]) << posts[i];
}

TEST_F(ClockTest, StandardAdapterPicksTheLastDividerInRangeWhenNoVcoFits) {
  // target 20000: p=8: 20000*8*12/5400 = 355.6 -> 356, out of range.
  // p=4: 177.8 -> 178, vco = 2700*178*2/12 = 80100 (not in 20000..40000).
  // p=2: 88.9 -> 89, vco = 40050 (not below 40000): (2, 89) stands.
  const auto choice = SearchPllDividers(ctx, kRef, 20000);
  ASSERT_TRUE(choice.has_value());
  EXPECT_EQ(choice->post, 2);
  EXPECT_EQ(choice->feedback, 89);
  EXPECT_DOUBLE_EQ(choice->frequency, 20025.0);
}

TEST_F(ClockTest, WideRangeFamiliesUseTheWiderVcoWindow) {
  // target 15000 (truncated, no rounding): p=8: 266.7 -> 266, out of range.
  // p=4: 133.3 -> 133, vco = 2700*133*2/12 = 59850.
  //   standard window 20000..40000: rejected; p=2: 66.7 -> 66, vco 29700 accepted.
  //   wide window 30000..80000: accepted at p=4.
  auto standard = SearchPllDividers(ctx, kRef, 15000);
  ASSERT_TRUE(standard);
  EXPECT_EQ(standard->post, 2);
  EXPECT_EQ(standard->feedback, 66);
  EXPECT_DOUBLE_EQ(standard->frequency, 14850.0);  // 356400 / 24

  MakeFamily(FamilyG);
  auto wide = SearchPllDividers(ctx, kRef, 15000);
  ASSERT_TRUE(wide);
  EXPECT_EQ(wide->post, 4);
  EXPECT_EQ(wide->feedback, 133);
  EXPECT_DOUBLE_EQ(wide->frequency, 14962.5);  // 718200 / 48
}

TEST_F(ClockTest, RefusesWhatHasNoUsableDivider) {
  // 60000: p=8: 1066.7, p=4: 533.3, p=2: 266.67 -> 267: none in 5..254.
  EXPECT_FALSE(SearchPllDividers(ctx, kRef, 60000));
  EXPECT_FALSE(SearchPllDividers(ctx, 0, 20000));  // reference frequency 0
  fake.pll[0x28 / 4] = 0x300;                      // reference divider byte 0
  EXPECT_FALSE(SearchPllDividers(ctx, kRef, 20000));
  ctx.pll_divider_bytes[1] = 0xAA;
  EXPECT_FALSE(SynthesizeMemoryClock(ctx, kRef, 20000.0f, info));
  EXPECT_EQ(ctx.pll_divider_bytes[1], 0xAA);  // untouched

  // A 14.318 MHz reference with reference divider 255 and target 65535:
  // p=8: 133691400 / 2864 = 46679.96, negative once truncated to 16 bits;
  // p=4: 23339.98 -> 23340 and p=2: 11669.99 -> 11670, both above 254.
  fake.pll[0x28 / 4] = 255;
  EXPECT_FALSE(SearchPllDividers(ctx, 1432, 65535));
}

TEST_F(ClockTest, MemoryClockDividerBytes) {
  info.saved_pll_values[0x0E] = 0x0000AB00;
  // 20000 -> (2, 89), F = 20025. p * target = 40000 >= 30000: range 111.
  // byte 0 = (0xAB & 0xC7) | 0x38 = 0x83 | 0x38 = 0xBB; code(2) = 2.
  auto f = SynthesizeMemoryClock(ctx, kRef, 20000.0f, info);
  ASSERT_TRUE(f);
  EXPECT_FLOAT_EQ(*f, 20025.0f);
  EXPECT_EQ(ctx.pll_divider_bytes[0], 0xBB);
  EXPECT_EQ(ctx.pll_divider_bytes[1], 89);
  EXPECT_EQ(ctx.pll_divider_bytes[2], 0x22);

  // 14000: p=2, fb = 62 (62.2), vco 27900; p * target = 28000 < 30000: range 100.
  // byte 0 = 0x83 | 0x20 = 0xA3. Register 0x158 bits 29..30 = 2 -> adjust 1:
  // byte 2 = ((2 - 1) << 4) | 2 = 0x12.
  fake.registers[0x158] = 0x40000000;
  f = SynthesizeMemoryClock(ctx, kRef, 14000.0f, info);
  ASSERT_TRUE(f);
  EXPECT_FLOAT_EQ(*f, 13950.0f);  // 2700*62*2 / 24
  EXPECT_EQ(ctx.pll_divider_bytes[0], 0xA3);
  EXPECT_EQ(ctx.pll_divider_bytes[1], 62);
  EXPECT_EQ(ctx.pll_divider_bytes[2], 0x12);
}

TEST_F(ClockTest, AdjustedFamiliesAlwaysAdjustTheCode) {
  // Family G: r = 0 | 2 -> table[2] = 1; and wide-range: 20000 -> (2, 89),
  // p * target = 40000 < 55000: range 100.
  MakeFamily(FamilyG);
  EXPECT_EQ(DividerCodeAdjust(ctx), 1);
  fake.registers[0x158] = 0x60000000;  // r = 3 -> table[3] = 2
  EXPECT_EQ(DividerCodeAdjust(ctx), 2);
  fake.registers[0x158] = 0;
  ASSERT_TRUE(SynthesizeMemoryClock(ctx, kRef, 20000.0f, info));
  EXPECT_EQ(ctx.pll_divider_bytes[0], 0x20);
  EXPECT_EQ(ctx.pll_divider_bytes[2], 0x12);
}

TEST_F(ClockTest, EngineClockDividerBytes) {
  info.saved_pll_values[0x0C] = 0x00001200;
  info.saved_pll_values[0x0D] = 0x000000F3;  // low bits 3: not the shared source
  info.saved_pll_values[0x15] = 0x40000000;
  // 20000 -> (2, 89). p * target = 40000 >= 30000: byte 3 = (0x12 & 0xC7) | 0x38 = 0x3A.
  // byte 5 = (0xF3 & 0xF8) | code 2 = 0xF2; byte 6 stays 0.
  auto f = SynthesizeEngineClock(ctx, kRef, 15000.0f, 20000.0f, info);
  ASSERT_TRUE(f);
  EXPECT_FLOAT_EQ(*f, 20025.0f);
  EXPECT_EQ(ctx.pll_divider_bytes[3], 0x3A);
  EXPECT_EQ(ctx.pll_divider_bytes[4], 89);
  EXPECT_EQ(ctx.pll_divider_bytes[5], 0xF2);
  EXPECT_EQ(ctx.pll_divider_bytes[6], 0);
}

TEST_F(ClockTest, SharedClockNeedsEqualTargetsAndSourceSeven) {
  info.saved_pll_values[0x15] = 0x40000000;
  info.saved_pll_values[0x0D] = 0x0000001F;  // low three bits all set
  ASSERT_TRUE(SynthesizeEngineClock(ctx, kRef, 20000.0f, 20000.0f, info));
  EXPECT_EQ(ctx.pll_divider_bytes[5], 0x1F);  // (0x1F & 0xF8) | 7
  EXPECT_EQ(ctx.pll_divider_bytes[6], 0x41);  // (0x40000000 >> 24) | 1

  ctx.pll_divider_bytes[6] = 0;
  info.saved_pll_values[0x0D] = 0x0000001E;
  ASSERT_TRUE(SynthesizeEngineClock(ctx, kRef, 20000.0f, 20000.0f, info));
  EXPECT_EQ(ctx.pll_divider_bytes[5], 0x1A);  // (0x1E & 0xF8) | code 2
  EXPECT_EQ(ctx.pll_divider_bytes[6], 0);

  info.saved_pll_values[0x0D] = 0x0000001F;
  ASSERT_TRUE(SynthesizeEngineClock(ctx, kRef, 19000.0f, 20000.0f, info));
  EXPECT_EQ(ctx.pll_divider_bytes[5], 0x1A);
  EXPECT_EQ(ctx.pll_divider_bytes[6], 0);
}

}  // namespace
}  // namespace vrx
