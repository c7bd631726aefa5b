#include "standard_streams.h"

#if !defined(_WIN32)
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace vrx::cli {

#if defined(_WIN32)

// The C library marks descriptors 0..2 as in use from the start even when
// the process was given no standard handle (writes to them then fail), and
// files are opened as new handles beside them: a closed standard stream is
// never reused for a file, so there is nothing to fill.
bool FillClosedStandardDescriptors() { return true; }

#else

namespace {

bool IsClosed(int fd) { return fcntl(fd, F_GETFD) == -1 && errno == EBADF; }

// open returns the lowest free number, which is `fd` when the ones below
// it are open; dup2 places it all the same should that not hold.
bool FillWithNullDevice(int fd) {
  const int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
  if (opened < 0) return false;
  if (opened == fd) return true;
  const bool placed = dup2(opened, fd) == fd;
  close(opened);
  return placed;
}

}  // namespace

bool FillClosedStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd)
    if (IsClosed(fd) && !FillWithNullDevice(fd)) return false;
  return true;
}

#endif

}  // namespace vrx::cli
