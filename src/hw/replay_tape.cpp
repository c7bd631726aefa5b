#include "hw/replay_tape.h"

#include <algorithm>
#include <cstring>

#include "core/text.h"

namespace vrx {

using recording::Exchange;
using recording::Kind;

bool ReplayTape::Pass(Exchange& e, LiveCall live) {
  (void)live;  // nothing behind a replay
  if (!divergence_.empty()) return false;
  if (recording::IsRun(e.kind)) {
    const uint32_t size = static_cast<uint32_t>(recording::ExchangeCount(e));
    for (uint32_t i = 0; i < size; ++i)
      if (!PassByte(e, i)) return false;
    return true;
  }
  if (record_ >= recording_.size() || in_run_ != 0 ||
      !Matches(e, recording_.at(record_)))
    return Diverge(e, -1);
  Answer(e, recording_.at(record_));
  if (e.kind == Kind::kCall) ++call_;
  ++record_;
  ++number_;
  return true;
}

// Byte `index` of an asked run against the recorded run in turn.
bool ReplayTape::PassByte(Exchange& e, uint32_t index) {
  if (record_ >= recording_.size()) return Diverge(e, index);
  const Exchange& r = recording_.at(record_);
  const bool read = e.kind == Kind::kRead8;
  if (r.kind != e.kind || r.object != e.object || r.arg[0] + in_run_ != e.arg[0] + index)
    return Diverge(e, index);
  if (read) {
    e.output[index] = r.output[in_run_];
  } else if (r.input[in_run_] != e.input[index]) {
    return Diverge(e, index);
  }
  ++number_;
  if (++in_run_ == recording::ExchangeCount(r)) {
    in_run_ = 0;
    ++record_;
  }
  return true;
}

bool ReplayTape::Matches(const Exchange& asked, const Exchange& recorded) const {
  const recording::KindInfo& info = *recording::FindKind(static_cast<uint8_t>(asked.kind));
  if (recorded.kind != asked.kind || recorded.object != asked.object) return false;
  for (int i = 0; i < recording::ArgCount(info); ++i)
    if (recorded.arg[i] != asked.arg[i]) return false;
  if (!info.input) return true;
  return recorded.input_size == asked.input_size &&
         (asked.input_size == 0 ||
          std::memcmp(recorded.input, asked.input, asked.input_size) == 0);
}

void ReplayTape::Answer(Exchange& asked, const Exchange& recorded) const {
  std::copy(std::begin(recorded.result), std::end(recorded.result), std::begin(asked.result));
  if (asked.output == nullptr) {
    asked.output_size = 0;
    return;
  }
  const uint32_t size = std::min(asked.output_size, recorded.output_size);
  if (size > 0) std::memcpy(asked.output, recorded.output, size);
  asked.output_size = size;
}

bool ReplayTape::Diverge(const Exchange& asked, int64_t asked_at) {
  std::string recorded = "nothing more (the recording ends there)";
  if (record_ < recording_.size()) {
    const Exchange& r = recording_.at(record_);
    recorded = recording::Describe(r, recording::IsRun(r.kind) ? in_run_ : -1);
  }
  divergence_ = Printf("The replay differs from the recording at exchange %llu (call %u): the "
                       "recording has %s; the library asked for %s. Nothing further is "
                       "answered from the recording.\n",
                       static_cast<unsigned long long>(number_ + 1), call_, recorded.c_str(),
                       recording::Describe(asked, asked_at, false).c_str());
  return false;
}

}  // namespace vrx
