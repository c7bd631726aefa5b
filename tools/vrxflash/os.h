// The few operating-system services the host needs beyond the standard
// library: the environment, terminals, local time and a background ticker.
#pragma once

#include <cstdio>
#include <string>

namespace vrx::cli {

void SetEnvironment(const char* name, const char* value);
bool IsTerminal(std::FILE* stream);
// Local time as YYYYMMDD-HHMMSS.
std::string LocalTimestamp();

// Calls a function every `period_ms` milliseconds on a thread of its own
// until Stop() (or destruction).
class Ticker {
 public:
  using Tick = void (*)();
  Ticker() = default;
  ~Ticker() { Stop(); }
  Ticker(const Ticker&) = delete;
  Ticker& operator=(const Ticker&) = delete;

  void Start(Tick tick, unsigned period_ms);
  void Stop();

  struct State;

 private:
  State* state_ = nullptr;
};

}  // namespace vrx::cli
