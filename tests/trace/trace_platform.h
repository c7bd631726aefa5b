// A recording layer between the library and the simulated adapter: every
// driver request, every access through a window the driver mapped and
// every look at the clock or sleep the library makes is folded into one
// running digest, with the simulated time before and after it. Two runs
// whose digests are equal made the same requests, in the same order, with
// the same answers, at the same simulated times.
//
// The layer answers nothing in bulk: a run of window reads, a comparison
// with the window or a run of stores the library hands over at once is
// made here one bus cycle and one request at a time, exactly as a real
// driver and bus would see it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/platform.h"
#include "sim/sim_clock.h"

namespace vrx::test {

// What a test may follow besides the digest, as the library makes it:
// every driver request (before it is answered) and every store through a
// window the driver mapped.
class TraceWatcher {
 public:
  virtual ~TraceWatcher() = default;
  virtual void Request(uint32_t code) = 0;
  virtual void Store(uint32_t offset) = 0;
};

struct TraceDigest {
  uint64_t hash = 14695981039346656037ull;  // FNV-1a, 64 bits
  uint64_t events = 0;
  TraceWatcher* watcher = nullptr;  // not part of the digest

  void Add(const void* bytes, std::size_t length);
  void AddWord(uint64_t value) { Add(&value, sizeof value); }
  // One event: its kind and the simulated time it started at.
  void Begin(char kind, uint64_t now_us);
  // One bus access: its width in bits, its offset or port, its value.
  void Access(char kind, uint64_t now_us, unsigned bits, uint32_t where, uint32_t value) {
    Begin(kind, now_us);
    AddWord(bits);
    AddWord(where);
    AddWord(value);
  }
};

// Wraps `simulated` (a SimPlatform; it must outlive the wrapper).
std::unique_ptr<Platform> TracePlatform(Platform& simulated, TraceDigest& digest);

}  // namespace vrx::test
