// A process killed in the middle of a flash: with `persist 1` the board's
// ROM file is the part's storage, so it holds exactly what the part held at
// the moment of the kill: the erased part with the pages programmed so far.
#ifndef _WIN32

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "flash_run.h"
#include "support/sim_fixture.h"

namespace vrx::test {
namespace {

constexpr int32_t kKillAtPercent = 30;
int g_report_fd = -1;

// In the child: once the flash reaches the percentage, tell the parent and
// wait to be killed. The part is idle then: the page before has been verified.
void StopAtPercent(int32_t percent) {
  if (percent < kKillAtPercent) return;
  const char ready = 1;
  (void)!write(g_report_fd, &ready, 1);
  for (;;) pause();
}

TEST(KilledFlash, LeavesTheFileAsThePartWas) {
  const auto old_image = TestImage("2025/01/01 OLD  ");
  const auto new_image = TestImage("2026/02/01 NEW  ");
  SimBoard board(SimBoardSetup{std::string(kStBoard) + "persist 1\n", old_image, kFlashConfig});
  ASSERT_TRUE(board.ok()) << board.error();
  ASSERT_TRUE(board.WriteFile("new.rom", new_image));

  int report[2];
  ASSERT_EQ(pipe(report), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(report[0]);
    g_report_fd = report[1];
    auto request = NewRequest(2);
    auto reply = NewReply();
    std::snprintf(request->image_path, sizeof request->image_path, "%s",
                  board.Path("new.rom").c_str());
    request->source = 1;
    VRX_ProgressCallback callback = StopAtPercent;
    std::memcpy(request->progress_callback, &callback, sizeof callback);
    board.Run(*request, *reply);
    _exit(3);  // finished without reaching the percentage
  }
  close(report[1]);
  char ready = 0;
  const ssize_t got = read(report[0], &ready, 1);
  close(report[0]);
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_EQ(got, 1) << "the child ended before the flash got that far";
  ASSERT_TRUE(WIFSIGNALED(status));

  // The first report at or past 30 % comes after the page that ends at the
  // first page boundary at or past 30 % of the image.
  const uint32_t page = 128;
  const uint32_t done = (new_image.size() * kKillAtPercent / 100 + page) / page * page;
  std::vector<uint8_t> expected(0x20000, 0xFF);
  std::copy(new_image.begin(), new_image.begin() + done, expected.begin());
  EXPECT_EQ(Difference(board.Rom(), expected), "");
}

}  // namespace
}  // namespace vrx::test

#endif
