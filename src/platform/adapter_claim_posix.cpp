#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <utility>

#include "platform/adapter_claim.h"

namespace vrx {
namespace {

// The lock file is removed while it is still locked, so that no file is
// left behind. A program that opened it just before finds, once it has the
// lock, that the path no longer names its file, and starts again.
class FileClaim : public AdapterClaim {
 public:
  FileClaim(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  ~FileClaim() override {
    unlink(path_.c_str());
    close(fd_);
  }

 private:
  int fd_;
  std::string path_;
};

bool StillNamedBy(int fd, const std::string& path) {
  struct stat opened {}, named {};
  return fstat(fd, &opened) == 0 && stat(path.c_str(), &named) == 0 &&
         opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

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
  const std::string path = LockDirectory() + "/vrxvbios-" + name + ".lock";
  for (int attempt = 0; attempt < 8; ++attempt) {
    const int fd = OpenLockFile(path);
    if (fd < 0) return nullptr;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      busy = errno == EWOULDBLOCK;
      close(fd);
      return nullptr;
    }
    if (StillNamedBy(fd, path)) return std::make_unique<FileClaim>(fd, path);
    close(fd);  // released and removed by its holder meanwhile
  }
  return nullptr;
}

}  // namespace vrx
