// Every exit status the help's table names, each produced once by the built
// vrxflash, and the device check under the ASIC entry's mask.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "builders/integrity_stamp.h"
#include "cli_run.h"

namespace vrx::test {
namespace {

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The statuses listed under "Exit status:" in --help.
std::set<int> StatusesInHelp(const std::string& help) {
  std::set<int> statuses;
  const std::size_t table = help.find("Exit status:\n");
  // An empty set means the heading was not found; the caller asserts against it, so a reworded
  // help cannot pass unnoticed.
  if (table == std::string::npos) return statuses;
  std::istringstream lines(help.substr(table));
  std::string line;
  std::getline(lines, line);
  const std::regex row(R"(^  (\d+) +\S.*)");
  // A row is two spaces, a number, spaces and text, so "  64   text" yields 64. Lines indented by
  // at least seven spaces continue a row and are passed over; the first other line ends the table.
  while (std::getline(lines, line)) {
    std::smatch m;
    if (std::regex_match(line, m, row)) statuses.insert(std::stoi(m[1]));
    else if (!line.starts_with("       ")) break;
  }
  return statuses;
}

// A flash that waits at its question (asked on a terminal: a pseudo-terminal
// nobody types into), interrupted there: nothing is written.
int InterruptedAtTheQuestion(const CliBoard& board, std::string& err) {
  const std::string err_path = board.Path("child.err");
  // O_NOCTTY keeps the pseudo-terminal from becoming a controlling terminal. The parent holds this
  // master side, and the child opens the other side by name as its stdin.
  const int terminal = posix_openpt(O_RDWR | O_NOCTTY);
  if (terminal < 0 || grantpt(terminal) != 0 || unlockpt(terminal) != 0) return -1;
  const std::string typist = ptsname(terminal);
  const pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    if (chdir(board.dir().c_str()) != 0) _exit(99);
    unsetenv("VRXVBIOS_BACKEND");
    unsetenv("VRXVBIOS_SIM");
    unsetenv("VRXVBIOS_HOME");
    const int in = open(typist.c_str(), O_RDWR | O_NOCTTY);
    if (in < 0) _exit(97);
    dup2(in, 0);
    close(terminal);
    freopen("/dev/null", "w", stdout);
    freopen(err_path.c_str(), "w", stderr);
    execl(VRX_BINARY_DIR "/vrxflash", "vrxflash", "flash", "--backup", "b.rom", "--sim",
          board.board().c_str(), "v2.rom", static_cast<char*>(nullptr));
    _exit(98);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Polls the child's stderr until the question shows, so that the signal arrives while vrxflash
  // is waiting for an answer. If the 20 seconds run out, the signal is still sent and the child is
  // still reaped.
  while (std::chrono::steady_clock::now() < deadline && !Contains(err, "[y/N]")) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    err = ReadText(err_path);
  }
  kill(child, SIGINT);
  int raw = 0;
  waitpid(child, &raw, 0);
  // Closed only after the child has ended, because closing the master earlier would hang up the
  // input the question is waiting on.
  close(terminal);
  err = ReadText(err_path);
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

TEST(VrxflashExitStatus, EachStatusOfTheHelpIsProduced) {
  const std::vector<uint8_t> rom = SampleImage("sample-7a10.rom");
  const std::vector<uint8_t> image = SampleImage("sample-7a10-v2.rom");
  CliBoard help_board(rom);
  const CliResult help = help_board.Run({"--help"}, false);
  ASSERT_EQ(help.status, 0);
  const std::set<int> listed = StatusesInHelp(help.out + help.err);
  ASSERT_FALSE(listed.empty()) << help.out;

  struct Case {
    int status;
    std::string board_lines;
    std::vector<std::string> args;
    bool sim;
  };
  // The missing.board case has sim off because it brings its own --sim; with it on, Run would add
  // a second one.
  const Case cases[] = {
      {0, "", {"detect"}, true},
      {1, "", {"flash", "--yes", "--no-backup", "missing.rom"}, true},
      {2, "", {"detect", "--sim", "missing.board"}, false},
      {3, "", {"flash", "--yes", "--no-backup", "same.rom"}, true},
      {4, "protect off", {"flash", "--yes", "--no-backup", "v2.rom"}, true},
      {64, "", {"detect", "--no-such-option"}, true},
  };
  std::set<int> produced;
  for (const Case& c : cases) {
    // A fresh board for each case, so that a ROM written by one flash cannot change the outcome of
    // the next.
    CliBoard board(rom, c.board_lines);
    board.WriteFile(board.Path("v2.rom"), image);
    // The image cut from the ROM's own first 49152 bytes is already on the part, which is what
    // makes status 3 come up.
    board.WriteFile(board.Path("same.rom"), std::vector<uint8_t>(rom.begin(), rom.begin() + 49152));
    const CliResult r = board.Run(c.args, c.sim);
    EXPECT_EQ(r.status, c.status) << c.args[0] << "\n" << r.out << r.err;
    if (r.status == c.status) produced.insert(r.status);
  }

  CliBoard board(rom);
  board.WriteFile(board.Path("v2.rom"), image);
  std::string err;
  const int interrupted = InterruptedAtTheQuestion(board, err);
  EXPECT_EQ(interrupted, 130) << err;
  EXPECT_EQ(board.Rom(), rom);
  EXPECT_FALSE(std::filesystem::exists(board.Path("b.rom")));
  if (interrupted == 130) produced.insert(130);

  // Compared as whole sets: a status the help lists but no case produces fails here, and so does
  // one produced but not listed.
  EXPECT_EQ(produced, listed);
}

// The image's device ID against the adapter's, under the entry's mask
// (FFF0 for the 0x7A1x adapters): the low nibble does not count, the rest does.
TEST(VrxflashDeviceCheck, FollowsTheEntrysMask) {
  const std::vector<uint8_t> rom = SampleImage("sample-7a10.rom");
  struct Case {
    uint16_t device;
    int status;
    const char* says;
  } cases[] = {
      {0x7A1F, 0, "49152 of 49152 bytes verified."},
      {0x7A00, 1, "the image is for device 0x7A00, the adapter is 0x7A10; nothing was written"},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> image = SampleImage("sample-7a10-v2.rom");
    const uint32_t pcir = image[0x18] | image[0x19] << 8;
    image[pcir + 6] = c.device & 0xFF;
    image[pcir + 7] = c.device >> 8;
    // The integrity record is made again for the change: the image stays
    // one its maker could have built (its 8-bit sum 0 with it).
    ASSERT_TRUE(StampIntegrityRecord(image, 49152));
    CliBoard board(rom);
    board.WriteFile(board.Path("v2.rom"), image);
    const CliResult r = board.Run({"flash", "--yes", "--no-backup", "v2.rom"});
    EXPECT_EQ(r.status, c.status) << std::hex << c.device << r.out << r.err;
    EXPECT_TRUE(Contains(r.out + r.err, c.says)) << r.out << r.err;
    const std::vector<uint8_t> now = board.Rom();
    const bool written = std::equal(image.begin(), image.end(), now.begin());
    EXPECT_EQ(written, c.status == 0);
  }
}

}  // namespace
}  // namespace vrx::test
