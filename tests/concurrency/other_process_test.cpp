// Two processes on one board: a child process flashes and stops in its
// first progress report; the parent's calls meanwhile are turned away and
// leave the flash alone, and run again once the child is done.
#if !defined(_WIN32)
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "shared_board.h"

namespace vrx::test {
namespace {

constexpr const char* kInUse =
    "The adapter is in use by another program. Try again when it has finished.\n";

// Both pipes are made before the fork, so parent and child hold the same ends. The child reports
// on entered_pipe and then sleeps on release_pipe until the parent writes to it.
int entered_pipe[2];
int release_pipe[2];

// Only the first report blocks; later ones return at once, so one release byte lets the whole
// flash finish. The exit codes 90 and 91 reach the parent's WEXITSTATUS check and tell a broken
// pipe from a status VRX_Diag returned.
void VRX_CALL SignalAndWait(int32_t) {
  static bool entered = false;
  if (entered) return;
  entered = true;
  char byte = 1;
  if (write(entered_pipe[1], &byte, 1) != 1) _exit(90);
  if (read(release_pipe[0], &byte, 1) != 1) _exit(91);
}

// The parent keeps its own copy of the write end open, so a child that dies early causes no end of
// file here. The timeout is what ends the wait then.
bool ReadWithin(int fd, int timeout_ms) {
  pollfd p{fd, POLLIN, 0};
  char byte;
  return poll(&p, 1, timeout_ms) == 1 && read(fd, &byte, 1) == 1;
}

TEST(OtherProcess, FlashingBoardIsInUse) {
  const SharedBoard& board = Board();
  ASSERT_EQ(pipe(entered_pipe), 0);
  ASSERT_EQ(pipe(release_pipe), 0);
  const std::string image = board.Path("child.rom");
  const std::vector<uint8_t> before = board.Rom(board.first_image);
  // Picks the image the ROM does not hold now, so the flash really changes it whatever earlier
  // cases left behind.
  const std::string source = before == board.second_image
                                 ? VRX_SOURCE_DIR "/data/images/sample-7a10.rom"
                                 : VRX_SOURCE_DIR "/data/images/sample-7a10-v2.rom";
  const std::vector<uint8_t> flashed = ReadBytes(source);

  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto request = Request(2, source);
    SetProgress(*request, SignalAndWait);
    auto reply = Reply();
    _exit(VRX_Diag(nullptr, request.get(), reply.get()));
  }

  const bool entered = ReadWithin(entered_pipe[0], 60000);
  EXPECT_TRUE(entered) << "the child's flash never reported progress";
  if (entered) {
    for (int16_t operation : {1, 2, 3}) {
      auto request = Request(operation, operation == 3 ? board.Path("saved.rom") : source);
      auto reply = Reply();
      EXPECT_EQ(VRX_Diag(nullptr, request.get(), reply.get()), 2) << operation;
      EXPECT_STREQ(reply->message, kInUse) << operation;
    }
  }
  char byte = 1;
  // Sent even when the child never reported, so a late one does not block in its callback and hang
  // waitpid.
  EXPECT_EQ(write(release_pipe[1], &byte, 1), 1);
  int status = -1;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(board.Rom(flashed), flashed);

  // A detect that succeeds now shows that the board was given up when the child finished.
  auto detect = Request(1);
  auto reply = Reply();
  EXPECT_EQ(VRX_Diag(nullptr, detect.get(), reply.get()), 0) << reply->message;
  for (int fd : {entered_pipe[0], entered_pipe[1], release_pipe[0], release_pipe[1]}) close(fd);
}

}  // namespace
}  // namespace vrx::test
#endif
