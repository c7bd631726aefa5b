// The MHz value an edit passes back for a clock it keeps, for every clock
// word: the library truncates MHz * 100 (in float) back to the word.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "edits.h"

namespace vrx::cli {
namespace {

TEST(KeptClock, EveryClockWordComesBackExactlyOrAsTheSmallestFloatAboveIt) {
  int inexact = 0;
  for (uint32_t word = 1; word <= 0xFFFF; ++word) {
    const float clock = static_cast<float>(word);
    const ClockValue kept = MegahertzFor(clock);
    const float product = kept.mhz * 100.0f;
    ASSERT_GE(product, clock) << word;
    ASSERT_EQ(static_cast<uint32_t>(product), word) << word;
    ASSERT_EQ(kept.exact, product == clock) << word;
    if (kept.exact) continue;
    // Not exact: the smallest float whose product lies above the clock.
    ASSERT_LT(std::nextafter(kept.mhz, -INFINITY) * 100.0f, clock) << word;
    ++inexact;
  }
  // Some words have no float that gives them back exactly.
  EXPECT_GT(inexact, 0);
}

}  // namespace
}  // namespace vrx::cli
