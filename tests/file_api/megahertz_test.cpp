// The MHz value an edit passes back for a clock it keeps, for every clock
// word: the library truncates MHz * 100 (in float) back to the word.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "core/clock_word.h"
#include "edits.h"

namespace vrx::fileapi {
namespace {

TEST(KeptClock, EveryClockWordComesBackExactlyOrAsTheSmallestFloatAboveIt) {
  int inexact = 0;
  for (uint32_t word = 1; word <= 0xFFFF; ++word) {
    const float clock = static_cast<float>(word);
    const ClockValue kept = MegahertzFor(clock);
    const float product = ClockWordOf(kept.mhz);
    ASSERT_GE(product, clock) << word;
    ASSERT_EQ(static_cast<uint32_t>(product), word) << word;
    ASSERT_EQ(kept.exact, product == clock) << word;
    if (kept.exact) continue;
    // Not exact: the smallest float whose product lies above the clock.
    ASSERT_LT(ClockWordOf(std::nextafter(kept.mhz, -INFINITY)), clock) << word;
    ++inexact;
  }
  // Some words have no float that gives them back exactly.
  EXPECT_GT(inexact, 0);
}

}  // namespace
}  // namespace vrx::fileapi
