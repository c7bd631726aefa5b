// The requests the access driver refused during one call of the library. A
// refused read yields 0 and a refused write reports nothing, so without this
// record a reading taken through a driver that stopped answering could pass
// for a result: the entry point turns any refusal into a failure of the call.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "hw/seams.h"

namespace vrx {

class RefusalLog {
 public:
  // Forgets the previous call.
  void Start() { *this = RefusalLog{}; }
  // One request: its control code and the first word of its input.
  void Note(bool accepted, uint32_t code, uint32_t first_word);
  // A request that could not be made at all (the driver could not be opened).
  void NoteUnreachable(uint32_t code) { Note(false, code, 0); }
  // `count` requests in a row, every one accepted.
  void NoteAccepted(uint32_t count) { requests_ += count; }

  uint32_t refused() const { return refused_; }
  // Refusals of requests the library goes on without (see Tolerated).
  uint32_t tolerated() const { return tolerated_; }
  // The line the call's message ends with; empty when nothing was refused.
  std::string Summary() const;

 private:
  friend class ToleratedRequests;

  uint32_t requests_ = 0;
  uint32_t refused_ = 0;
  uint32_t tolerated_ = 0;
  bool tolerating_ = false;
  uint32_t first_request_ = 0;  // 1-based number of the first refused request
  uint32_t first_code_ = 0;
  uint32_t first_word_ = 0;
};

// A request whose answer the library can do without: on refusal nothing is
// stored and the call goes on as it would have (the NT device-ID request,
// which identification replaces with configuration space anyway; the first
// mapping of the ROM, which opening the window makes afresh). While one of
// these lives, a refusal is counted as tolerated and does not fail the call.
class ToleratedRequests {
 public:
  explicit ToleratedRequests(RefusalLog& log) : log_(log), outer_(log.tolerating_) {
    log.tolerating_ = true;
  }
  ~ToleratedRequests() { log_.tolerating_ = outer_; }
  ToleratedRequests(const ToleratedRequests&) = delete;
  ToleratedRequests& operator=(const ToleratedRequests&) = delete;

 private:
  RefusalLog& log_;
  bool outer_;
};

// Wraps an open driver so that every request it answers or refuses is noted
// in `log`, which must outlive the channel.
std::unique_ptr<DriverChannel> WatchRefusals(std::unique_ptr<DriverChannel> channel,
                                             RefusalLog& log);

}  // namespace vrx
