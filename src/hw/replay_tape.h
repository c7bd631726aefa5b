// The tape of a replay: every answer comes from a recording, as long as the
// library asks what was recorded, in the recorded order. The first exchange
// that differs ends the replay: nothing further is answered, and the text
// naming it replaces the reply of the call it happened in.
#pragma once

#include <cstdint>
#include <string>

#include "hw/tape.h"

namespace vrx {

class ReplayTape : public Tape {
 public:
  explicit ReplayTape(recording::Parsed recording) : recording_(std::move(recording)) {}
  bool Pass(recording::Exchange& e, LiveCall live) override;
  bool Replaying() const override { return true; }
  // Empty while the replay follows the recording; else the text that says
  // where it left it.
  const std::string& divergence() const { return divergence_; }

 private:
  bool PassByte(recording::Exchange& e, uint32_t index);
  bool Matches(const recording::Exchange& asked, const recording::Exchange& recorded) const;
  void Answer(recording::Exchange& asked, const recording::Exchange& recorded) const;
  bool Diverge(const recording::Exchange& asked, int64_t asked_at);

  recording::Parsed recording_;
  std::size_t record_ = 0;  // the recorded exchange next in turn
  uint32_t in_run_ = 0;     // bytes of it already answered, for a run
  uint64_t number_ = 0;     // exchanges answered so far
  uint32_t call_ = 0;       // calls begun so far
  std::string divergence_;
};

}  // namespace vrx
