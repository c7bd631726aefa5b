// The requests the access driver refused during one call of the library. A
// refused read yields 0 and a refused write reports nothing, so without this
// record a reading taken through a driver that stopped answering could pass
// for a result: the entry point turns any refusal into a failure of the call.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "seams/seams.h"

namespace vrx {

class RefusalLog {
 public:
  // Forgets the previous call.
  void Start() { *this = RefusalLog{}; }
  // One request: its control code and the first word of its input.
  void Note(bool accepted, uint32_t code, uint32_t first_word) {
    ++requests_;
    if (!accepted) NoteRefused(code, first_word);
  }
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
  void NoteRefused(uint32_t code, uint32_t first_word);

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

// An open driver whose every request, answered or refused, is noted in a
// log. The back ends and the bring-up make their requests through one of
// these: a direct call that notes the request after the driver's answer,
// not a channel of its own wrapped around the driver. Both the driver and
// the log must outlive it.
class WatchedDriver {
 public:
  WatchedDriver(DriverChannel& channel, RefusalLog& log) : channel_(&channel), log_(&log) {}

  bool Control(uint32_t code, const void* in, uint32_t in_size, void* out, uint32_t out_size,
               uint32_t* returned) {
    const bool accepted = channel_->Control(code, in, in_size, out, out_size, returned);
    uint32_t word = 0;
    if (in != nullptr && in_size >= sizeof word) std::memcpy(&word, in, sizeof word);
    log_->Note(accepted, code, word);
    return accepted;
  }
  // A run the driver takes whole is `length` accepted requests.
  bool StoreRun(MemoryWindow& window, uint32_t offset, const uint8_t* bytes, uint32_t length,
                uint32_t code, const void* in, uint32_t in_size, uint32_t out_size) {
    if (!channel_->StoreRun(window, offset, bytes, length, code, in, in_size, out_size))
      return false;
    log_->NoteAccepted(length);
    return true;
  }
  std::unique_ptr<MemoryWindow> Memory(uint64_t address, uint32_t length) {
    return channel_->Memory(address, length);
  }
  uint32_t LastError() const { return channel_->LastError(); }

 private:
  DriverChannel* channel_;
  RefusalLog* log_;
};

}  // namespace vrx
