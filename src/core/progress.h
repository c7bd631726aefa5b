#pragma once

#include <cstdint>

#include "core/context.h"

namespace vrx {

// Reports programming progress to the host whenever the integer percentage
// changes. Starts at 0, so 0 % is never reported.
class ProgressReporter {
 public:
  explicit ProgressReporter(Context& ctx) : ctx_(ctx) {}
  void Report(int32_t percent);
  // A routine that completed says so: bytes that needed no programming
  // report nothing, so the last percentage can fall short of 100.
  void Finish() { Report(100); }

 private:
  Context& ctx_;
  int32_t last_ = 0;
};

}  // namespace vrx
