#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <string_view>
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

// The claim of a file by its own lock; nothing to remove.
class HeldFile : public AdapterClaim {
 public:
  explicit HeldFile(int fd) : fd_(fd) {}
  ~HeldFile() override { close(fd_); }

 private:
  int fd_;
};

bool StillNamedBy(int fd, const std::string& path) {
  struct stat opened {}, named {};
  return fstat(fd, &opened) == 0 && stat(path.c_str(), &named) == 0 &&
         opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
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

constexpr std::string_view kPrefix = "vrxvbios-";
constexpr std::string_view kBoardPrefix = "vrxvbios-board-";
constexpr std::string_view kSuffix = ".lock";
// A holder takes its file's lock exclusive; the sweep below takes a shared
// one, for a moment, to learn that no holder is left. A claim that finds
// the exclusive lock refused asks for a shared one: granted, the only
// lockers are sweeps, and the claim waits for them to let go; refused, a
// live holder has the adapter. So a sweep, however long the system keeps
// it from running, never makes a claim report the adapter in use. The
// wait is bounded only against a system that keeps sweeping for seconds.
// Programs of an earlier version sweep with an exclusive lock, which looks
// like a holder's: the claim asks for 50 ms before it believes one.
constexpr useconds_t kPauseUs = 2000;
constexpr int kPausesAtMost = 5000;
constexpr int kHolderAnswers = 25;

// Each sweep that removes a claim's file in the moment before the claim
// locks it sends the claim back to open the file again.
constexpr int kReopensAtMost = 64;

enum class Lock { kTaken, kHeld, kFailed };

// The exclusive lock of `fd`, waiting out sweeps but never a holder.
Lock LockUnlessHeld(int fd) {
  int holder_answers = 0;
  for (int pause = 0; pause < kPausesAtMost; ++pause) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) return Lock::kTaken;
    if (errno != EWOULDBLOCK) return Lock::kFailed;
    if (flock(fd, LOCK_SH | LOCK_NB) == 0) {
      flock(fd, LOCK_UN);  // only sweeps have it
      holder_answers = 0;
    } else if (errno != EWOULDBLOCK) {
      return Lock::kFailed;
    } else if (++holder_answers == kHolderAnswers) {
      return Lock::kHeld;
    }
    usleep(kPauseUs);
  }
  return Lock::kHeld;
}

// A lock file whose holder ended without removing it (killed, or exited in
// the middle of a call) would stay for good, and every simulated board in a
// scratch folder leaves a name of its own. Such a file is locked by nobody.
// It is removed as a holder removes its own, under the lock, so that a
// program that opened it meanwhile sees that the path no longer names its
// file and starts again. An adapter's own lock file has one name for good
// and is left alone.
// A shared lock lets two sweeps look at one file at once, and the second
// could remove the file a claim made after the first removed the old one:
// so one sweep runs at a time, under the directory's own lock, and a sweep
// that finds another running leaves the work to it.
void RemoveAbandonedLocks(const std::string& directory, const std::string& own) {
  DIR* dir = opendir(directory.c_str());
  if (dir == nullptr) return;
  if (flock(dirfd(dir), LOCK_EX | LOCK_NB) != 0) {
    closedir(dir);
    return;
  }
  while (const dirent* entry = readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (!name.starts_with(kBoardPrefix) || !name.ends_with(kSuffix)) continue;
    const std::string path = directory + "/" + std::string(name);
    if (path == own) continue;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) continue;
    struct stat st {};
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && flock(fd, LOCK_SH | LOCK_NB) == 0 &&
        StillNamedBy(fd, path))
      unlink(path.c_str());  // another user's file in a sticky directory stays
    close(fd);
  }
  closedir(dir);
}

}  // namespace

// /run/lock is shared by every program of the system, whatever its
// environment; a program that may not write there (no root on a system
// whose /run/lock is not world-writable) falls back to the temp dir.
std::string LockDirectory() {
  if (access("/run/lock", W_OK | X_OK) == 0) return "/run/lock";
  const char* tmp = std::getenv("TMPDIR");
  return tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
}

std::string FileIdentity(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return {};
  return "file " + std::to_string(static_cast<unsigned long long>(info.st_dev)) + ":" +
         std::to_string(static_cast<unsigned long long>(info.st_ino));
}

std::unique_ptr<AdapterClaim> ClaimFile(const std::string& path, bool& busy) {
  busy = false;
  // Programs of earlier versions claimed boards by files in the lock
  // directory; those their killed runs left are removed as before.
  RemoveAbandonedLocks(LockDirectory(), "");
  // O_NONBLOCK: a FIFO under the name must not stop the call here.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return nullptr;
  if (flock(fd, LOCK_EX | LOCK_NB) == 0) return std::make_unique<HeldFile>(fd);
  busy = errno == EWOULDBLOCK;
  close(fd);
  return nullptr;
}

std::unique_ptr<AdapterClaim> ClaimAdapter(const std::string& name, bool& busy) {
  busy = false;
  const std::string directory = LockDirectory();
  const std::string path = directory + "/" + std::string(kPrefix) + name + std::string(kSuffix);
  RemoveAbandonedLocks(directory, path);
  for (int attempt = 0; attempt < kReopensAtMost; ++attempt) {
    const int fd = OpenLockFile(path);
    if (fd < 0) return nullptr;
    if (const Lock lock = LockUnlessHeld(fd); lock != Lock::kTaken) {
      busy = lock == Lock::kHeld;
      close(fd);
      return nullptr;
    }
    if (StillNamedBy(fd, path)) return std::make_unique<FileClaim>(fd, path);
    close(fd);  // released and removed by its holder meanwhile
  }
  return nullptr;
}

}  // namespace vrx
