#include "terminal_width.h"

#include <cstdlib>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace vrx::cli {
namespace {

constexpr int kFallbackColumns = 80;

int SystemColumns() {
#if defined(_WIN32)
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info))
    return info.srWindow.Right - info.srWindow.Left + 1;
  return 0;
#else
  winsize size{};
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0) return size.ws_col;
  return 0;
#endif
}

}  // namespace

int StderrColumns() {
  if (const int columns = SystemColumns(); columns > 0) return columns;
  if (const char* text = std::getenv("COLUMNS")) {
    const int columns = std::atoi(text);
    if (columns > 0) return columns;
  }
  return kFallbackColumns;
}

}  // namespace vrx::cli
