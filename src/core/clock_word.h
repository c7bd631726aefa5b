// A clock in MHz and its clock-table word (10 kHz units) as a float holds
// them. The x87 unit of 32-bit x86 code keeps values wider than a float
// until they happen to be stored, so the same MHz value could compare above
// its word in one place and below it in another: every such value goes
// through here and is rounded to a float first.
#pragma once

namespace vrx {

// `value` as a float variable holds it.
inline float AsFloat(float value) {
  volatile float stored = value;
  return stored;
}

// `mhz` × 100 (its clock word), both rounded to a float.
inline float ClockWordOf(float mhz) { return AsFloat(AsFloat(mhz) * 100.0f); }

// The MHz value of a clock word, rounded to a float.
inline float MegahertzOf(float clock_word) { return AsFloat(clock_word / 100.0f); }

}  // namespace vrx
