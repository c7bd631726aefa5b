#include "unnamed_file.h"

#include <cerrno>

#include "os.h"

#if defined(__linux__)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace vrx::cli {

#if defined(__linux__)

bool UnnamedFile::Create(const std::string& directory) {
  Close();
  const int fd = ::open(directory.empty() ? "." : directory.c_str(),
                      O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  // The library opens the file by this path: without /proc mounted there
  // is none, and a named file serves instead.
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  struct stat opened {}, reached {};
  if (fstat(fd, &opened) != 0 || stat(path.c_str(), &reached) != 0 ||
      opened.st_dev != reached.st_dev || opened.st_ino != reached.st_ino) {
    close(fd);
    return false;
  }
  fd_ = fd;
  path_ = path;
  return true;
}

bool UnnamedFile::Sync() { return fsync(fd_) == 0; }

bool UnnamedFile::Link(const std::string& target) {
  // Following the /proc link is how an unprivileged process names the file.
  return linkat(AT_FDCWD, path_.c_str(), AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

std::string UnnamedFile::TrialFailure(std::uintmax_t bytes) {
  const int fd = ::open(path_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) return LastErrorText();
  std::string failure = ZeroWriteFailure(fd, bytes);
  if (ftruncate(fd_, 0) != 0 && failure.empty()) failure = LastErrorText();
  return failure;
}

void UnnamedFile::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  path_.clear();
}

#else

bool UnnamedFile::Create(const std::string&) { return false; }
bool UnnamedFile::Sync() { return false; }
bool UnnamedFile::Link(const std::string&) {
  errno = ENOSYS;
  return false;
}
std::string UnnamedFile::TrialFailure(std::uintmax_t) { return {}; }
void UnnamedFile::Close() {}

#endif

}  // namespace vrx::cli
