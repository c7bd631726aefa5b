#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/adapter_claim.h"

namespace vrx {
namespace {

class FileClaim : public AdapterClaim {
 public:
  explicit FileClaim(int fd) : fd_(fd) {}
  // Closing the descriptor releases the lock; the file stays, so that a
  // program opening it meanwhile locks the same file and not a new one.
  ~FileClaim() override { close(fd_); }

 private:
  int fd_;
};

// /run/lock is shared by every program of the system, whatever its
// environment; a program that may not write there (no root on a system
// whose /run/lock is not world-writable) falls back to the temp dir.
std::string LockDirectory() {
  if (access("/run/lock", W_OK | X_OK) == 0) return "/run/lock";
  const char* tmp = std::getenv("TMPDIR");
  return tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
}

// flock needs no write access, so another user's lock file serves as well.
// O_CREAT only when the file is missing: in a sticky world-writable
// directory the system may refuse O_CREAT on a file another user made.
int OpenLockFile(const std::string& path) {
  constexpr int kFlags = O_RDONLY | O_CLOEXEC | O_NOFOLLOW;
  for (int attempt = 0; attempt < 2; ++attempt) {
    const int fd = open(path.c_str(), kFlags);
    if (fd >= 0 || errno != ENOENT) return fd;
    const int made = open(path.c_str(), kFlags | O_CREAT | O_EXCL, 0644);
    if (made >= 0 || errno != EEXIST) return made;
  }
  return -1;
}

}  // namespace

std::unique_ptr<AdapterClaim> ClaimAdapter(const std::string& name, bool& busy) {
  busy = false;
  const int fd = OpenLockFile(LockDirectory() + "/vrxvbios-" + name + ".lock");
  if (fd < 0) return nullptr;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    busy = errno == EWOULDBLOCK;
    close(fd);
    return nullptr;
  }
  return std::make_unique<FileClaim>(fd);
}

}  // namespace vrx
