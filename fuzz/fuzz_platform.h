// The platform and hardware a fuzz target runs on: nothing is reachable,
// the clock stands still at a fixed date, every register reads 0 or what
// the input says.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "seams/backend.h"
#include "platform/no_hardware_platform.h"

namespace vrx::fuzz {

// No hardware, no files, and a clock that moves only when read or slept on,
// from a fixed date.
class QuietPlatform : public NoHardwarePlatform {
 public:
  uint32_t NowMs() override { return now_ += 1; }
  void SleepMs(uint32_t ms) override { now_ += ms; }
  std::tm LocalTime() override {
    std::tm t{};
    t.tm_year = 126;
    t.tm_mon = 1;
    t.tm_mday = 3;
    return t;
  }
  std::unique_ptr<File> OpenFile(const std::string&, FileMode) override { return nullptr; }

 private:
  uint32_t now_ = 0;
};

class ZeroBackend : public Backend {
 public:
  uint32_t ReadRegister(unsigned, uint32_t) override { return 0; }
  void WriteRegister(unsigned, uint32_t, uint32_t) override {}
  uint32_t ReadIo(unsigned, uint32_t) override { return 0; }
  void WriteIo(unsigned, uint32_t, uint32_t) override {}
  int16_t ReadPciConfig(unsigned, uint32_t, uint32_t& out) override {
    out = 0;
    return 0;
  }
  int16_t WritePciConfig(unsigned, uint32_t, uint32_t) override { return 0; }
  int16_t PciConfigRequest(uint32_t, uint32_t, uint32_t, uint8_t*, uint32_t) override { return 2; }
  std::unique_ptr<MemoryWindow> MapRom(uint32_t, uint32_t&) override { return nullptr; }
};

// Answers register and I/O reads from bytes of the input, four at a time in
// the order the reads come, round and round: the fuzzer then steers every
// value the code under test asks the adapter for (a reference divider of 0
// or not, a strap that selects another divider code). Writes go nowhere.
class AnswerBackend : public ZeroBackend {
 public:
  static constexpr std::size_t kBytes = 32;

  explicit AnswerBackend(const uint8_t (&answers)[kBytes]) : answers_(answers) {}
  uint32_t ReadRegister(unsigned bits, uint32_t) override { return Next(bits); }
  uint32_t ReadIo(unsigned bits, uint32_t) override { return Next(bits); }

 private:
  uint32_t Next(unsigned bits) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(answers_[(at_ + i) % kBytes]) << (8 * i);
    at_ = (at_ + 4) % kBytes;
    return bits >= 32 ? v : v & ((1u << bits) - 1);
  }

  const uint8_t (&answers_)[kBytes];
  std::size_t at_ = 0;
};

template <std::size_t N>
void RequireTerminated(const char (&field)[N]) {
  if (std::memchr(field, 0, N) == nullptr) __builtin_trap();
}
inline void RequireTerminated(const char* field, std::size_t n) {
  if (std::memchr(field, 0, n) == nullptr) __builtin_trap();
}

}  // namespace vrx::fuzz
