// The stream of exchanges one process has with the adapter, seen from the
// seams: a recording tape writes down what the hardware answered, a replay
// tape answers from what was written down. The taped seams
// (hw/taped_seams.h) speak to either through this one interface.
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>

#include "hw/recording_format.h"

namespace vrx {

// A callable borrowed for the length of one call (no allocation).
class LiveCall {
 public:
  template <typename F>
  LiveCall(F& f) : object_(&f), call_([](void* o) { (*static_cast<F*>(o))(); }) {}
  void operator()() const { call_(object_); }

 private:
  void* object_;
  void (*call_)(void*);
};

class Tape {
 public:
  virtual ~Tape() = default;
  // One exchange. A recording tape runs `live`, which makes the call on the
  // hardware and fills the exchange's results and output, then writes it
  // down. A replay tape compares what `e` asks with the next exchange of
  // the recording and fills the answer from it; once the two differ it
  // answers nothing more and returns false, leaving `e`'s answer as the
  // caller preset it.
  virtual bool Pass(recording::Exchange& e, LiveCall live) = 0;
  // True for a tape that answers from a recording (no hardware behind it).
  virtual bool Replaying() const = 0;
  // Numbers the object an exchange just made (1, 2, ...).
  uint32_t NewObject() { return ++objects_; }

 private:
  uint32_t objects_ = 0;
};

}  // namespace vrx
