// Lock files that a run killed in the middle of a call leaves behind are
// removed by a later call of any program; one that is held stays.
#if !defined(_WIN32)
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "shared_board.h"

namespace vrx::test {
namespace {

// Where the claims of this system live, as a program without root finds it.
std::string LockDirectory() {
  if (access("/run/lock", W_OK | X_OK) == 0) return "/run/lock";
  const char* tmp = std::getenv("TMPDIR");
  return tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
}

TEST(AbandonedLocks, AreRemovedByTheNextCall) {
  const SharedBoard& board = Board();
  const std::string pid = std::to_string(getpid());
  // Names as a board's claim has them: what a killed run leaves is a file
  // nobody locks.
  const std::string abandoned = LockDirectory() + "/vrxvbios-board-dead" + pid + ".lock";
  const std::string held = LockDirectory() + "/vrxvbios-board-held" + pid + ".lock";
  const std::string adapter = LockDirectory() + "/vrxvbios-pci-test" + pid + ".lock";
  for (const std::string& path : {abandoned, adapter}) {
    const int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << path;
    close(fd);
  }
  // The held file gets its name only once it is locked: a sweep of another
  // program (another copy of the suite) would remove it while it is not.
  const std::string unnamed_yet = held + ".new";
  const int holder = open(unnamed_yet.c_str(), O_CREAT | O_RDONLY | O_CLOEXEC, 0644);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
  ASSERT_EQ(rename(unnamed_yet.c_str(), held.c_str()), 0);

  // A call whose sweep finds another program's sweep running skips its turn
  // (other tests of the suite claim boards at the same time), and that sweep
  // may have listed the directory before the file was there: a few calls,
  // never the file left for good.
  auto request = Request(1);
  auto reply = Reply();
  for (int call = 0; call < 20 && std::filesystem::exists(abandoned); ++call)
    ASSERT_EQ(VRX_Diag(nullptr, request.get(), reply.get()), 0) << reply->message;
  EXPECT_FALSE(std::filesystem::exists(abandoned));
  EXPECT_TRUE(std::filesystem::exists(held));
  EXPECT_TRUE(std::filesystem::exists(adapter));  // an adapter's one name is left alone
  (void)board;
  close(holder);
  unlink(held.c_str());
  unlink(adapter.c_str());
}

}  // namespace
}  // namespace vrx::test
#endif
