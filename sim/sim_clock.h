// The simulator's time. Chips are busy for their datasheet times measured on
// this clock, and the library's Platform reads the same clock, so that a
// virtual clock makes a 10-second erase cost nothing in tests.
#pragma once

#include <cstdint>

namespace vrx {
class Platform;
}

namespace vrx::sim {

class SimClock {
 public:
  // A real clock follows `base`'s NowMs; a virtual one moves only when the
  // simulator charges time (every bus access costs kAccessCostUs) and when
  // someone sleeps.
  SimClock(Platform* base, bool is_virtual) : base_(base), virtual_(is_virtual) {}

  static constexpr uint64_t kAccessCostUs = 1;

  bool is_virtual() const { return virtual_; }
  uint64_t NowUs();
  uint32_t NowMs() { return static_cast<uint32_t>(NowUs() / 1000); }
  // The time now, for the simulator's own bookkeeping: no cost.
  uint64_t PeekUs() const { return virtual_ ? now_us_ : BaseUs(); }
  // Charges the cost of one bus access or driver request (virtual only).
  void ChargeAccess() { if (virtual_) now_us_ += kAccessCostUs; }
  void ChargeAccesses(uint64_t count) { if (virtual_) now_us_ += kAccessCostUs * count; }
  // Lets time pass: virtual clocks jump, real ones sleep on the base.
  void Sleep(uint64_t us);

  // What the benchmarks report: time slept (the library sleeps only where
  // its waits are prescribed) and time a part spent programming or erasing.
  uint64_t slept_us() const { return slept_us_; }
  uint64_t chip_busy_us() const { return chip_busy_us_; }
  void AddChipBusy(uint64_t us) { chip_busy_us_ += us; }

 private:
  uint64_t BaseUs() const;

  Platform* base_;
  bool virtual_;
  uint64_t now_us_ = 0;
  uint64_t slept_us_ = 0;
  uint64_t chip_busy_us_ = 0;
};

}  // namespace vrx::sim
