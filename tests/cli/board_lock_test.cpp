// Two vrxflash runs on one simulated board reached by two names of its file
// (a hard link): the second is turned away while the first programs, and
// the part ends holding the first one's image, whole. Runs on boards of
// their own never turn each other away, however many run at once.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "cli_run.h"
#include "platform/adapter_claim.h"

namespace vrx::test {
namespace {

constexpr const char* kInUse =
    "The adapter is in use by another program. Try again when it has finished.";

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(BoardLock, TwoNamesOfOneBoardFileAreOneAdapter) {
  const std::vector<uint8_t> old_image = SampleImage("sample-7a10.rom");
  const std::vector<uint8_t> new_image = SampleImage("sample-7a10-v2.rom");
  // A real clock, and one page in the middle of the image kept busy for two
  // seconds (well inside the page's wait limit): the first flash is still
  // programming when the second starts.
  CliBoard board(old_image, "clock real\ntiming none\nfault hold-busy 100 2000\n");
  board.WriteFile(board.Path("new.rom"), new_image);
  board.WriteFile(board.Path("old.rom"), old_image);
  ASSERT_EQ(link(board.board().c_str(), board.Path("link.board").c_str()), 0);

  const std::string out_path = board.Path("first.out"), err_path = board.Path("first.err");
  const pid_t first = StartVrxflash(
      board, {"flash", "--yes", "--no-backup", "--sim", board.board(), "new.rom"}, out_path,
      err_path);
  ASSERT_GT(first, 0);
  // The first percentage is the sign that programming has begun.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline && !Contains(ReadText(err_path), "progress: "))
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const CliResult second =
      board.Run({"flash", "--yes", "--no-backup", "--sim", "link.board", "old.rom"}, false);
  int raw = 0;
  ASSERT_EQ(waitpid(first, &raw, 0), first);

  EXPECT_EQ(second.status, 2) << second.out << second.err;
  EXPECT_TRUE(Contains(second.err, kInUse)) << second.err;
  ASSERT_TRUE(WIFEXITED(raw));
  EXPECT_EQ(WEXITSTATUS(raw), 0) << ReadText(err_path);
  EXPECT_TRUE(Contains(ReadText(out_path), "bytes verified")) << ReadText(out_path);
  std::vector<uint8_t> part = new_image;
  part.resize(0x20000, 0xFF);
  EXPECT_EQ(board.Rom(), part);
}

// Where the claims of this system live, as a program without root finds it.
std::string LockDirectory() {
  if (access("/run/lock", W_OK | X_OK) == 0) return "/run/lock";
  const char* tmp = std::getenv("TMPDIR");
  return tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
}

// Programs of earlier versions claimed a board by a file in the lock
// directory, named for the board file's identity, and swept those files
// with an exclusive lock; one kept from running while it holds that lock
// (a loaded system) looks like a holder of the board for as long. Two
// suites of different versions side by side then turned each other's runs
// away. Such a lock on the old name must not keep anyone off the board.
TEST(BoardLock, ALockOnTheLockDirectorysBoardNameIsNoClaim) {
  CliBoard board(SampleImage("sample-7a10.rom"));
  const std::string old_name = LockDirectory() + "/vrxvbios-" +
                               HashedClaimName("board", FileIdentity(board.board())) + ".lock";
  const int fd = open(old_name.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0) << old_name;
  ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
  const CliResult r = board.Run({"save", "saved.rom"});
  close(fd);
  unlink(old_name.c_str());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(Contains(r.err, kInUse)) << r.err;
}

// Busy processes, two per processor, while it lives: the runs then lose
// their processor at any point, a sweep among them with a lock in hand.
class Load {
 public:
  Load() {
    for (unsigned i = 0; i < 2 * std::max(1u, std::thread::hardware_concurrency()); ++i) {
      const pid_t child = fork();
      if (child == 0) {
        volatile unsigned long spin = 0;
        while (true) spin = spin + 1;
      }
      if (child > 0) children_.push_back(child);
    }
  }
  ~Load() {
    for (pid_t child : children_) kill(child, SIGKILL);
    for (pid_t child : children_) waitpid(child, nullptr, 0);
  }

 private:
  std::vector<pid_t> children_;
};

// Every claim sweeps the lock files that ended runs left behind, locking
// each for a moment, among them those of runs still going: a run that meets
// the sweep's lock must wait for it, not say its adapter is in use.
TEST(BoardLock, RunsOnBoardsOfTheirOwnNeverFindTheirAdapterInUse) {
  constexpr int kRuns = 400, kAtOnce = 16;
  const Load load;
  const std::vector<uint8_t> image = SampleImage("sample-7a10.rom");
  std::vector<std::unique_ptr<CliBoard>> boards;
  for (int i = 0; i < kRuns; ++i) boards.push_back(std::make_unique<CliBoard>(image));
  std::vector<pid_t> running(kRuns, -1);
  std::vector<int> statuses(kRuns, -1);
  auto finish = [&](int i) {
    int raw = 0;
    ASSERT_EQ(waitpid(running[i], &raw, 0), running[i]);
    statuses[i] = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  };
  for (int i = 0; i < kRuns; ++i) {
    if (i >= kAtOnce) finish(i - kAtOnce);
    const CliBoard& b = *boards[i];
    running[i] = StartVrxflash(b, {"detect", "--sim", b.board()}, b.Path("out"), b.Path("err"));
    ASSERT_GT(running[i], 0);
  }
  for (int i = kRuns - kAtOnce; i < kRuns; ++i) finish(i);
  for (int i = 0; i < kRuns; ++i)
    EXPECT_EQ(statuses[i], 0) << "run " << i << ":\n" << ReadText(boards[i]->Path("err"));
}

}  // namespace
}  // namespace vrx::test
