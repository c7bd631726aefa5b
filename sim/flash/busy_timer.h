// The end of a part's current operation on the shared clock. The clock is
// read only while an operation runs, so an idle part costs no time.
#pragma once

#include <cstdint>

#include "sim/sim_clock.h"

namespace vrx::sim {

class BusyTimer {
 public:
  // `timed` false: operations end at once. `stuck`: they never end.
  BusyTimer(SimClock& clock, bool timed, bool stuck) : clock_(clock), timed_(timed), stuck_(stuck) {}

  void Start(uint64_t duration_us) {
    running_ = stuck_ || (timed_ && duration_us > 0);
    if (running_ && !stuck_) deadline_us_ = clock_.NowUs() + duration_us;
  }
  // For an operation that began at `start_us`, before the part noticed.
  void StartFrom(uint64_t start_us, uint64_t duration_us) {
    running_ = stuck_ || (timed_ && duration_us > 0);
    if (running_ && !stuck_) deadline_us_ = start_us + duration_us;
  }

  bool Busy() {
    if (!running_) return false;
    if (stuck_) return true;
    if (clock_.NowUs() < deadline_us_) return true;
    running_ = false;
    return false;
  }

 private:
  SimClock& clock_;
  bool timed_;
  bool stuck_;
  bool running_ = false;
  uint64_t deadline_us_ = 0;
};

}  // namespace vrx::sim
