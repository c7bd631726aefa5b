#include "progress.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>

#include "os.h"
#include "terminal_width.h"

namespace vrx::cli {
namespace {

constexpr int kBarWidth = 30;  // at most; a narrow terminal gets a shorter bar
constexpr int kLineStep = 10;  // percent between two progress lines
constexpr unsigned kTickMs = 120;
constexpr char kSpinner[] = "|/-\\";

using Clock = std::chrono::steady_clock;

// The library calls back on its own thread and the ticker redraws on
// another, so the shared line is drawn under a small lock.
struct ProgressState {
  ProgressStyle style = ProgressStyle::kNone;
  Clock::time_point start;
  std::atomic<int> percent{-1};  // -1: nothing reported yet
  int last_printed = -1;
  unsigned spin = 0;
  bool drawn = false;
  std::atomic_flag lock = ATOMIC_FLAG_INIT;
  Ticker ticker;
};

// The callback and the tick take no context argument, so both find the state through this single
// instance, built at first use.
ProgressState& State() {
  static ProgressState state;
  return state;
}

class LineLock {
 public:
  explicit LineLock(std::atomic_flag& flag) : flag_(flag) {
    // Spins until the flag is free, which suits a lock held only while one line is drawn.
    while (flag_.test_and_set(std::memory_order_acquire)) {
    }
  }
  ~LineLock() { flag_.clear(std::memory_order_release); }

 private:
  std::atomic_flag& flag_;
};

// Minutes are not folded into hours: 125 seconds give 2:05 and 3725 give 62:05. The steady clock
// ignores changes to the system's time.
std::string Elapsed(const ProgressState& s) {
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - s.start).count();
  char text[32];
  std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(seconds / 60),
                static_cast<long long>(seconds % 60));
  return text;
}

// The line stays one column short of the terminal's width: a line that
// reaches the last column wraps on some terminals, and \r then redraws only
// its last row.
void DrawBar(ProgressState& s) {
  const int percent = s.percent.load();
  const int room = StderrColumns() - 1;
  const std::string elapsed = "  " + Elapsed(s) + " ";
  std::string line = "programming ";
  if (percent < 0) {
    line += kSpinner[s.spin++ % 4];
    line += " waiting for the part   ";
  } else {
    char number[16];
    std::snprintf(number, sizeof number, "%3d%%", percent);
    const int fixed = static_cast<int>(line.size() + 3 + std::string(number).size() +
                                       elapsed.size());
    const int width = std::min(kBarWidth, room - fixed);
    if (width >= 5) {
      const int filled = percent * width / 100;
      line += '[';
      line.append(static_cast<std::size_t>(filled), '#');
      line.append(static_cast<std::size_t>(width - filled), '-');
      line += "] ";
    }
    line += number;
  }
  line += elapsed;
  if (room > 0 && line.size() > static_cast<std::size_t>(room)) line.resize(room);
  std::fputs(("\r" + line).c_str(), stderr);
  std::fflush(stderr);
  s.drawn = true;
}

void Tick() {
  ProgressState& s = State();
  LineLock hold(s.lock);
  DrawBar(s);
}

}  // namespace

ProgressStyle ChooseProgressStyle(bool quiet) {
  if (quiet) return ProgressStyle::kNone;
  return IsTerminal(stderr) ? ProgressStyle::kBar : ProgressStyle::kLines;
}

void BeginProgress(ProgressStyle style) {
  ProgressState& s = State();
  s.style = style;
  s.start = Clock::now();
  s.percent.store(-1);
  s.last_printed = -1;
  s.spin = 0;
  s.drawn = false;
  // Started last, because the new thread reads the fields reset above.
  if (style == ProgressStyle::kBar) s.ticker.Start(&Tick, kTickMs);
}

void EndProgress() {
  ProgressState& s = State();
  // Stop waits for the thread, so no redraw can follow the newline. The line lock is not held
  // here, as a tick waiting for it would never end.
  s.ticker.Stop();
  if (s.style == ProgressStyle::kBar && s.drawn) std::fputc('\n', stderr);
  s.style = ProgressStyle::kNone;
}

void VRX_CALL ReportProgress(int32_t percent) {
  ProgressState& s = State();
  if (percent < 0) percent = 0;
  if (percent > 100) percent = 100;
  switch (s.style) {
    case ProgressStyle::kNone:
      return;
    case ProgressStyle::kLines:
      // A file or a pipe keeps every line: one for each step of 10 %, and
      // the last, 100 %, always.
      if (s.last_printed < 0 || percent / kLineStep > s.last_printed / kLineStep) {
        std::fprintf(stderr, "progress: %d%%\n", static_cast<int>(percent));
        s.last_printed = percent;
      }
      return;
    case ProgressStyle::kBar: {
      LineLock hold(s.lock);
      s.percent.store(percent);
      DrawBar(s);
      return;
    }
  }
}

}  // namespace vrx::cli
