#include "edit/clock_synthesis.h"
#include "hw/hw_access.h"

#include <cmath>

namespace vrx {
namespace {

constexpr int32_t kPostDividers[] = {8, 4, 2};
constexpr int32_t kPostDividerCodes[] = {0, 1, 2, 4, 8};
constexpr uint8_t kCodeAdjust[] = {0, 0, 1, 2};
constexpr int32_t kRoundingThreshold = 20000;

bool VcoAccepted(const Context& ctx, int32_t vco) {
  if (ctx.adapter.WideRangeFamily()) return vco > 30000 && vco < 80000;
  return vco > 20000 && vco < 40000;
}

double RangeSelectThreshold(const Context& ctx) {
  return ctx.adapter.WideRangeFamily() ? 55000.0 : 30000.0;
}

// Bits 8..15 of a saved PLL value with its range field (bits 3..5) replaced.
uint8_t RangeByte(uint32_t saved, bool high_range) {
  return static_cast<uint8_t>(((saved >> 8) & 0xC7) | (high_range ? 0x38 : 0x20));
}

}  // namespace

double PllOutputFrequency(int32_t p, int32_t fb, int32_t ref, int32_t m) {
  const int32_t divisor = m * p;
  if (divisor == 0) return 0;
  return static_cast<double>(ref * fb * 2) / static_cast<double>(divisor);
}

int16_t RoundAboveHalf(float x) {
  // The truncation is 16 bits wide, so a large quotient wraps. A float
  // outside int16 has no defined conversion, so the wrap is done on the
  // whole number in 64 bits, which holds it exactly below 2^40; from 2^40
  // up every float is a multiple of 65536 and wraps to 0 (so does NaN).
  // Integer arithmetic: a math library call would cost every process the
  // loading of that library.
  const int64_t whole = std::fabs(x) < 0x1p40f ? static_cast<int64_t>(x) : 0;
  const int16_t n = static_cast<int16_t>(whole);
  return x - static_cast<float>(n) > 0.5f ? static_cast<int16_t>(n + 1) : n;
}

double FeedbackDividerFor(int32_t t, int32_t p, int32_t ref, int32_t m) {
  const int32_t d = ref * 2;
  if (d == 0) return 0;
  double q = static_cast<double>(t * p * m) / static_cast<double>(d);
  if (t >= kRoundingThreshold) q = RoundAboveHalf(static_cast<float>(q));
  return q;
}

int16_t PostDividerCode(int32_t post) {
  for (int16_t code = 0; code < 5; ++code)
    if (kPostDividerCodes[code] == post) return code;
  return 0;
}

uint8_t DividerCodeAdjust(Context& ctx) {
  uint32_t r = (ctx.hw->ReadReg32(0x158) >> 29) & 3;
  if (ctx.adapter.AdjustedFamily()) r |= 2;
  return kCodeAdjust[r];
}

std::optional<DividerChoice> SearchPllDividers(Context& ctx, int32_t ref, int32_t target) {
  const int32_t m = ctx.hw->ReadPll8(0x28) & 0xFF;
  // A zero reference divider or frequency has no VCO to test: refuse it
  // rather than divide by zero.
  if (m == 0 || ref == 0) return std::nullopt;

  std::optional<DividerChoice> choice;
  for (int32_t p : kPostDividers) {
    const int32_t fb = static_cast<int32_t>(FeedbackDividerFor(target, p, ref, m));
    if (fb < 5 || fb >= 255) continue;
    choice = DividerChoice{0, p, fb};
    const int32_t vco = (ref * fb * 2) / m;
    if (VcoAccepted(ctx, vco)) break;
  }
  if (choice) choice->frequency = PllOutputFrequency(choice->post, choice->feedback, ref, m);
  return choice;
}

std::optional<float> SynthesizeMemoryClock(Context& ctx, int32_t ref, float target,
                                           const BiosInfo& info) {
  const uint8_t adjust = DividerCodeAdjust(ctx);
  const auto choice = SearchPllDividers(ctx, ref, static_cast<int32_t>(target));
  if (!choice) return std::nullopt;

  const int32_t code = PostDividerCode(choice->post) & 7;
  const bool low_range = static_cast<double>(choice->post) * target < RangeSelectThreshold(ctx);
  const int32_t adjusted = adjust != 0 ? code - 1 : code;
  ctx.pll_divider_bytes[0] = RangeByte(info.saved_pll_values[0x0E], !low_range);
  ctx.pll_divider_bytes[1] = static_cast<uint8_t>(choice->feedback);
  ctx.pll_divider_bytes[2] = static_cast<uint8_t>((adjusted << 4) | code);
  return static_cast<float>(choice->frequency);
}

std::optional<float> SynthesizeEngineClock(Context& ctx, int32_t ref, float memory_target,
                                           float engine_target, const BiosInfo& info) {
  const auto choice = SearchPllDividers(ctx, ref, static_cast<int32_t>(engine_target));
  if (!choice) return std::nullopt;

  const int32_t code = PostDividerCode(choice->post) & 7;
  const bool high_range =
      static_cast<float>(choice->post) * engine_target >= RangeSelectThreshold(ctx);
  ctx.pll_divider_bytes[3] = RangeByte(info.saved_pll_values[0x0C], high_range);
  ctx.pll_divider_bytes[4] = static_cast<uint8_t>(choice->feedback);

  const uint32_t saved_0d = info.saved_pll_values[0x0D];
  const uint8_t low_0d = static_cast<uint8_t>(saved_0d & 0xF8);
  // Engine and memory on one clock: the post-divider field selects the
  // shared source (7) instead of a divider of its own.
  if (engine_target == memory_target && (saved_0d & 7) == 7) {
    ctx.pll_divider_bytes[5] = static_cast<uint8_t>(low_0d | 7);
    ctx.pll_divider_bytes[6] = static_cast<uint8_t>((info.saved_pll_values[0x15] >> 24) | 1);
    return static_cast<float>(choice->frequency);
  }
  ctx.pll_divider_bytes[5] = static_cast<uint8_t>(low_0d | code);
  return static_cast<float>(choice->frequency);
}

}  // namespace vrx
