#include "os.h"

#include <atomic>
#include <ctime>

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#endif

namespace vrx::cli {

void SetEnvironment(const char* name, const char* value) {
#if defined(_WIN32)
  _putenv_s(name, value);
#else
  setenv(name, value, 1);
#endif
}

bool IsTerminal(std::FILE* stream) {
#if defined(_WIN32)
  return _isatty(_fileno(stream)) != 0;
#else
  return isatty(fileno(stream)) != 0;
#endif
}

std::string LocalTimestamp() {
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
#if defined(_WIN32)
  localtime_s(&parts, &now);
#else
  localtime_r(&now, &parts);
#endif
  char text[32] = {};
  std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &parts);
  return text;
}

// The Windows cross toolchain has no std::thread, so each system gets its
// own thread call; the loop is the same.
struct Ticker::State {
  Tick tick;
  unsigned period_ms;
  std::atomic<bool> running{true};
#if defined(_WIN32)
  HANDLE thread = nullptr;
#else
  std::thread thread;
#endif

  void Loop() {
    while (running.load()) {
#if defined(_WIN32)
      Sleep(period_ms);
#else
      std::this_thread::sleep_for(std::chrono::milliseconds(period_ms));
#endif
      if (running.load()) tick();
    }
  }
};

#if defined(_WIN32)
namespace {
DWORD WINAPI TickerThread(LPVOID state) {
  static_cast<Ticker::State*>(state)->Loop();
  return 0;
}
}  // namespace
#endif

void Ticker::Start(Tick tick, unsigned period_ms) {
  Stop();
  state_ = new State;
  state_->tick = tick;
  state_->period_ms = period_ms;
#if defined(_WIN32)
  state_->thread = CreateThread(nullptr, 0, &TickerThread, state_, 0, nullptr);
  if (state_->thread == nullptr) {
    delete state_;
    state_ = nullptr;
  }
#else
  state_->thread = std::thread([s = state_] { s->Loop(); });
#endif
}

void Ticker::Stop() {
  if (state_ == nullptr) return;
  state_->running.store(false);
#if defined(_WIN32)
  WaitForSingleObject(state_->thread, INFINITE);
  CloseHandle(state_->thread);
#else
  state_->thread.join();
#endif
  delete state_;
  state_ = nullptr;
}

}  // namespace vrx::cli
