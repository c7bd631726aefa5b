#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/regular_file.h"

namespace vrx {

// O_NONBLOCK lets the open itself return at once on a FIFO; the type is
// checked on the opened descriptor, so the path cannot change in between,
// and truncation waits until the file is known to be regular.
std::FILE* OpenRegularFile(const std::string& path, FileMode mode) {
  const bool write = mode == FileMode::kWrite;
  const int flags = (write ? O_WRONLY | O_CREAT : O_RDONLY) | O_NONBLOCK | O_CLOEXEC;
  const int fd = open(path.c_str(), flags, 0666);
  if (fd < 0) return nullptr;
  struct stat info {};
  const bool usable = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
                      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) == 0 &&
                      (!write || ftruncate(fd, 0) == 0);
  std::FILE* file = usable ? fdopen(fd, write ? "wb" : "rb") : nullptr;
  if (file == nullptr) close(fd);
  return file;
}

}  // namespace vrx
