// The end of a part's current operation on the shared clock. The clock is
// read only while an operation runs, so an idle part costs no time.
#pragma once

#include <cstdint>

#include "sim/sim_clock.h"

namespace vrx::sim {

struct BusyTimerOptions {
  bool timed = true;          // false: operations end at once
  bool stuck = false;         // operations never end...
  uint32_t stuck_after = 0;   // ...once this many have ended normally
  uint32_t slow_factor = 1;   // every duration multiplied by this
  uint32_t hold_op = 0;       // the operation with this number (from 1)...
  uint64_t hold_us = 0;       // ...lasts this long, whatever its own time
};

class BusyTimer {
 public:
  BusyTimer(SimClock& clock, const BusyTimerOptions& options) : clock_(clock), options_(options) {}

  void Start(uint64_t duration_us) { StartFrom(clock_.PeekUs(), duration_us); }
  // For an operation that began (or begins) at `start_us`, which may lie
  // before or after now.
  void StartFrom(uint64_t start_us, uint64_t duration_us) {
    const uint64_t earlier = started_++;
    const bool held = options_.hold_op != 0 && earlier + 1 == options_.hold_op;
    stuck_ = options_.stuck && earlier >= options_.stuck_after;
    const uint64_t busy_us = held ? options_.hold_us : duration_us * options_.slow_factor;
    running_ = stuck_ || ((options_.timed || held) && busy_us > 0);
    if (running_ && !stuck_) {
      deadline_us_ = start_us + busy_us;
      clock_.AddChipBusy(busy_us);
    }
  }

  // Operations started so far; the one just started has this number.
  uint64_t started() const { return started_; }

  // Without reading the clock: false means Busy() would be false too.
  bool running() const { return running_; }

  bool Busy() {
    if (!running_) return false;
    if (stuck_) return true;
    if (clock_.PeekUs() < deadline_us_) return true;
    running_ = false;
    return false;
  }

 private:
  SimClock& clock_;
  BusyTimerOptions options_;
  bool running_ = false;
  bool stuck_ = false;
  uint64_t started_ = 0;
  uint64_t deadline_us_ = 0;
};

}  // namespace vrx::sim
