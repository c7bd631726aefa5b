#include "leftover_files.h"

#include <cerrno>
#include <cstdint>
#include <string_view>

#include "os.h"

#if !defined(_WIN32)
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace vrx::cli {
namespace {

constexpr std::string_view kPartMark = ".part-";

// The process ID of a leftover's name, or 0 when the name is not one.
unsigned long LeftoverProcess(std::string_view name) {
  const std::size_t mark = name.rfind(kPartMark);
  // "." + at least one character of the target's name + ".part-" + digits.
  if (name.size() < 2 || name[0] != '.' || mark == std::string_view::npos || mark < 2) return 0;
  const std::string_view digits = name.substr(mark + kPartMark.size());
  if (digits.empty() || digits.size() > 10 || digits[0] == '0') return 0;
  unsigned long pid = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return 0;
    pid = pid * 10 + static_cast<unsigned long>(c - '0');
  }
  return pid;
}

}  // namespace

std::string NamedTempName(const std::string& name) {
  return "." + name + std::string(kPartMark) + std::to_string(ProcessId());
}

#if defined(_WIN32)

void RemoveLeftovers(const std::string&) {}

#else

void RemoveLeftovers(const std::string& directory) {
  DIR* dir = opendir(directory.empty() ? "." : directory.c_str());
  if (dir == nullptr) return;
  const int dir_fd = dirfd(dir);
  const int saved_errno = errno;
  while (const dirent* entry = readdir(dir)) {
    const unsigned long pid = LeftoverProcess(entry->d_name);
    // This process's own temporary files may be in use right now.
    if (pid == 0 || pid == ProcessId() || pid > static_cast<unsigned long>(INT32_MAX)) continue;
    struct stat info {};
    if (fstatat(dir_fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(info.st_mode) || info.st_uid != geteuid()) continue;
    // Alive, or another user's (EPERM): kept.
    if (kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    unlinkat(dir_fd, entry->d_name, 0);  // a name, never what a link points to
  }
  closedir(dir);
  errno = saved_errno;
}

#endif

}  // namespace vrx::cli
