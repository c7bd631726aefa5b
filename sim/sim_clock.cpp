#include "sim/sim_clock.h"

#include "platform/platform.h"

namespace vrx::sim {

uint64_t SimClock::NowUs() {
  if (!virtual_) return base_ ? static_cast<uint64_t>(base_->NowMs()) * 1000 : 0;
  // Reading the clock costs time too, so that a loop that only polls the
  // clock still reaches its deadline.
  now_us_ += 1;
  return now_us_;
}

uint64_t SimClock::BaseUs() const {
  return base_ ? static_cast<uint64_t>(base_->NowMs()) * 1000 : 0;
}

void SimClock::Sleep(uint64_t us) {
  slept_us_ += us;
  if (virtual_) {
    now_us_ += us;
    return;
  }
  if (base_ && us > 0) base_->SleepMs(static_cast<uint32_t>((us + 999) / 1000));
}

}  // namespace vrx::sim
