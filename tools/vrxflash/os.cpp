#include "os.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>

#include "path_text.h"
#include "platform/file_faults.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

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

std::string LastErrorText() { return std::strerror(errno); }

bool SyncFile(const std::string& path) {
  // A failure from FileStepFails returns before the file is opened, with EIO set so that
  // LastErrorText has a reason to give.
  if (FileStepFails(FileStep::kSync, path)) {
    errno = EIO;
    return false;
  }
#if defined(_WIN32)
  // _commit needs a descriptor open for writing, hence _O_RDWR although nothing is written here.
  const int fd = _open(path.c_str(), _O_RDWR | _O_BINARY);
  if (fd < 0) return false;
  const bool synced = _commit(fd) == 0;
  const int saved = errno;
  _close(fd);
  errno = saved;
  return synced;
#else
  const int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return false;
  const bool synced = fsync(fd) == 0;
  // Closing may change errno, so the reason fsync gave is kept across it for the caller.
  const int saved = errno;
  close(fd);
  errno = saved;
  return synced;
#endif
}

bool RenameOver(const std::string& from, const std::string& to) {
#if defined(_WIN32)
  if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return true;
  // MoveFileExA reports through GetLastError and leaves errno alone; EACCES stands for whatever
  // went wrong.
  errno = EACCES;
  return false;
#else
  return std::rename(from.c_str(), to.c_str()) == 0;
#endif
}

bool RenameNew(const std::string& from, const std::string& to) {
#if defined(_WIN32)
  // Without MOVEFILE_REPLACE_EXISTING the move itself fails when the target exists, so no separate
  // test is needed.
  if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH)) return true;
  errno = GetLastError() == ERROR_ALREADY_EXISTS || GetLastError() == ERROR_FILE_EXISTS ? EEXIST
                                                                                        : EACCES;
  return false;
#else
  // A hard link is made only where no name is; then the temporary name goes.
  if (link(from.c_str(), to.c_str()) == 0) {
    unlink(from.c_str());
    return true;
  }
  if (errno == EEXIST) return false;
  // File systems without hard links: the test and the rename come apart.
  struct stat info {};
  // lstat looks at the name itself, so even a symbolic link that points nowhere counts as
  // existing.
  if (lstat(to.c_str(), &info) == 0) {
    errno = EEXIST;
    return false;
  }
  return std::rename(from.c_str(), to.c_str()) == 0;
#endif
}

bool CreateNewFile(const std::string& path) {
#if defined(_WIN32)
  const int fd = _open(path.c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY, _S_IREAD | _S_IWRITE);
  if (fd < 0) return false;
  _close(fd);
#else
  // O_EXCL makes the existence test and the creation one step; the umask still narrows the 0666
  // mode.
  const int fd = open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) return false;
  close(fd);
#endif
  return true;
}

std::string WriteTrialFailure(const std::string& path, std::uintmax_t bytes) {
  std::remove(path.c_str());
#if defined(_WIN32)
  const int fd = _open(path.c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY, _S_IREAD | _S_IWRITE);
#else
  const int fd = open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC | O_NOFOLLOW, 0600);
#endif
  if (fd < 0) return LastErrorText();
  const std::string failure = ZeroWriteFailure(fd, bytes);
  std::remove(path.c_str());
  return failure;
}

std::string ZeroWriteFailure(int fd, std::uintmax_t bytes) {
  static const char kZeros[4096] = {};
  std::string failure;
  for (std::uintmax_t left = bytes; left > 0 && failure.empty();) {
    const unsigned chunk = static_cast<unsigned>(std::min<std::uintmax_t>(left, sizeof kZeros));
#if defined(_WIN32)
    const int n = _write(fd, kZeros, chunk);
#else
    const ssize_t n = write(fd, kZeros, chunk);
#endif
    if (n <= 0) failure = n < 0 ? LastErrorText() : std::string("nothing more could be written");
    else left -= static_cast<std::uintmax_t>(n);
  }
#if defined(_WIN32)
  if (failure.empty() && _commit(fd) != 0) failure = LastErrorText();
  if (_close(fd) != 0 && failure.empty()) failure = LastErrorText();
#else
  if (failure.empty() && fsync(fd) != 0) failure = LastErrorText();
  if (close(fd) != 0 && failure.empty()) failure = LastErrorText();
#endif
  return failure;
}

unsigned long ProcessId() {
#if defined(_WIN32)
  return static_cast<unsigned long>(_getpid());
#else
  return static_cast<unsigned long>(getpid());
#endif
}

std::string ScratchFilePath(const std::string& stem) {
  std::error_code ec;
  const std::filesystem::path dir = std::filesystem::temp_directory_path(ec);
  return TextOf((ec ? std::filesystem::path(".") : dir) /
                PathOf(stem + "-" + std::to_string(ProcessId()) + ".rom"));
}

std::string ProgramPath() {
#if defined(_WIN32)
  char name[MAX_PATH] = {};
  const DWORD n = GetModuleFileNameA(nullptr, name, sizeof name);
  // A path too long for the buffer is cut and returns the buffer's size, so that value is treated
  // as unknown.
  return n > 0 && n < sizeof name ? std::string(name, n) : std::string();
#else
  char name[4096];
  // readlink adds no terminating NUL; the string's length comes from n alone.
  const ssize_t n = readlink("/proc/self/exe", name, sizeof name - 1);
  return n > 0 ? std::string(name, static_cast<std::size_t>(n)) : std::string();
#endif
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
      // Tested again after the sleep, so a Stop made meanwhile gets no further tick.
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
  // Ends an earlier run first, so one Ticker has at most one thread. The fields are then filled
  // before the new thread can read them.
  Stop();
  state_ = new State;
  state_->tick = tick;
  state_->period_ms = period_ms;
#if defined(_WIN32)
  state_->thread = CreateThread(nullptr, 0, &TickerThread, state_, 0, nullptr);
  // Without a thread the ticker simply counts as stopped, and Stop stays harmless.
  if (state_->thread == nullptr) {
    delete state_;
    state_ = nullptr;
  }
#else
  state_->thread = std::thread([s = state_] { s->Loop(); });
#endif
}

// The order matters: clear the flag, wait for the thread, then free the state it was using. The
// wait can last a whole period. A tick must not call this, since the thread would wait for itself,
// nor may the caller hold a lock the tick needs.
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
