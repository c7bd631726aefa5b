// Clock synthesis: from a requested memory or engine clock to the PLL's
// post and feedback dividers, the frequency they really give, and the
// divider bytes the PLL init block is patched with. Frequencies are in
// units of 10 kHz, as in the image's clock table.
#pragma once

#include <cstdint>
#include <optional>

#include "core/context.h"

namespace vrx {

double PllOutputFrequency(int32_t post, int32_t feedback, int32_t reference,
                          int32_t reference_divider);
int16_t RoundAboveHalf(float x);
double FeedbackDividerFor(int32_t target, int32_t post, int32_t reference,
                          int32_t reference_divider);
int16_t PostDividerCode(int32_t post);
uint8_t DividerCodeAdjust(Context& ctx);

struct DividerChoice {
  double frequency = 0;
  int32_t post = 0;
  int32_t feedback = 0;
};

// Searches post dividers 8, 4, 2 for a feedback divider in 5..254 whose VCO
// lies in the adapter's window. Nothing when no divider is usable or when
// the reference (frequency or divider read from the adapter) is 0.
std::optional<DividerChoice> SearchPllDividers(Context& ctx, int32_t reference, int32_t target);

// Fill divider bytes 0..2 / 3..6 of ctx.pll_divider_bytes and return the
// frequency achieved; nothing when no usable divider exists (the bytes are
// then left as they were).
std::optional<float> SynthesizeMemoryClock(Context& ctx, int32_t reference, float target,
                                           const BiosInfo& info);
std::optional<float> SynthesizeEngineClock(Context& ctx, int32_t reference, float memory_target,
                                           float engine_target, const BiosInfo& info);

}  // namespace vrx
