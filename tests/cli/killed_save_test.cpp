// A save killed with SIGKILL (nothing of the process runs after it) at any
// point leaves no partial file under any name once the next run is done:
// on Linux the temporary file has no name, so a kill leaves nothing; where
// it is named (planted here, as on a file system that refuses an unnamed
// file) the next run that writes into the directory removes what the kill
// left, and nothing else.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "cli_run.h"

namespace vrx::test {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr uint32_t kPartSize = 0x20000;

// The sample image in a 128 KiB part, erased past it: what a whole-part save holds.
std::vector<uint8_t> WholePart(const std::vector<uint8_t>& image) {
  std::vector<uint8_t> part = image;
  part.resize(kPartSize, 0xFF);
  return part;
}

// A save on a real clock: the library waits a second after it opens the
// ROM, with the temporary file already made, then reads the part and writes
// the file in a few milliseconds. Kill points are counted from the moment
// the temporary file appears: inside the wait, then millisecond by
// millisecond over the read, the write and the commit that end it (about
// 997 ms on an idle machine), and after.
const int kKillAfterMs[] = {0, 300, 900, 990, 994, 995, 996, 997, 998, 999, 1000, 1002, 1010, 1050};

struct KilledRun {
  std::unique_ptr<CliBoard> board;
  pid_t child = -1;
  int after_ms = 0;
  Clock::time_point temp_seen{};
  bool seen = false;
  bool done = false;
};

class PlantedEnvironment {
 public:
  explicit PlantedEnvironment(const char* value) {
    if (value != nullptr) setenv("VRX_FAIL_FILE_STEP", value, 1);
  }
  ~PlantedEnvironment() { unsetenv("VRX_FAIL_FILE_STEP"); }
};

// Starts one save per kill point, all at once, and kills each at its point.
// `planted`: VRX_FAIL_FILE_STEP for the saves.
std::vector<KilledRun> KillSaves(const std::vector<uint8_t>& rom, const char* planted) {
  std::vector<KilledRun> runs;
  PlantedEnvironment environment(planted);
  for (int after : kKillAfterMs) {
    KilledRun run;
    run.board = std::make_unique<CliBoard>(rom, "clock real");
    run.after_ms = after;
    run.child = StartVrxflash(*run.board, {"save", "--sim", run.board->board(), "--quiet",
                                           "saved.rom"},
                              "/dev/null", "/dev/null");
    runs.push_back(std::move(run));
  }
  const auto deadline = Clock::now() + std::chrono::seconds(30);
  for (bool pending = true; pending && Clock::now() < deadline;) {
    pending = false;
    for (KilledRun& run : runs) {
      if (run.done || run.child < 0) continue;
      pending = true;
      if (!run.seen && HoldsTemporaryFile(run.child, run.board->dir())) {
        run.seen = true;
        run.temp_seen = Clock::now();
      }
      if (run.seen && Clock::now() >= run.temp_seen + std::chrono::milliseconds(run.after_ms)) {
        kill(run.child, SIGKILL);
        run.done = true;
      }
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  for (KilledRun& run : runs) {
    if (run.child < 0) continue;
    if (!run.done) kill(run.child, SIGKILL);
    int status = 0;
    waitpid(run.child, &status, 0);
    // The runs after the kill need no wait: the board's virtual clock again.
    std::string text = ReadText(run.board->board());
    text.erase(text.rfind("clock real"), std::string("clock real").size());
    std::ofstream(run.board->board()) << text;
  }
  return runs;
}

// The board's files, and the saved file when there is one, which must then
// hold the whole part.
void ExpectNoPartialFile(const CliBoard& board, const std::vector<uint8_t>& part) {
  std::vector<std::string> files = SortedFiles(board);
  if (fs::exists(board.Path("saved.rom"))) {
    EXPECT_EQ(CliBoard::ReadFile(board.Path("saved.rom")), part);
    EXPECT_EQ(files, std::vector<std::string>({"board.board", "rom.bin", "saved.rom"}));
  } else {
    EXPECT_EQ(files, std::vector<std::string>({"board.board", "rom.bin"}));
  }
}

TEST(KilledSave, LeavesNoFileUnderAnyNameAtAnyPoint) {
  const std::vector<uint8_t> rom = SampleImage("sample-7a10.rom");
  for (KilledRun& run : KillSaves(rom, nullptr)) {
    SCOPED_TRACE("killed " + std::to_string(run.after_ms) + " ms after the temporary file appeared");
    ASSERT_TRUE(run.seen) << "no temporary file appeared";
    ExpectNoPartialFile(*run.board, WholePart(rom));
    const CliResult again = run.board->Run({"save", "saved.rom", "--force"});
    EXPECT_EQ(again.status, 0) << again.err;
    ExpectNoPartialFile(*run.board, WholePart(rom));
  }
}

// Named temporary files: a kill inside the wait leaves one; the next save
// into the directory removes it.
TEST(KilledSave, TheNextRunRemovesANamedLeftover) {
  const std::vector<uint8_t> rom = SampleImage("sample-7a10.rom");
  for (KilledRun& run : KillSaves(rom, "unnamed:saved.rom")) {
    SCOPED_TRACE("killed " + std::to_string(run.after_ms) + " ms after the temporary file appeared");
    ASSERT_TRUE(run.seen) << "no temporary file appeared";
    const std::string leftover = ".saved.rom.part-" + std::to_string(run.child);
    if (run.after_ms < 900) EXPECT_TRUE(fs::exists(run.board->Path(leftover)));
    const CliResult again = run.board->Run({"save", "other.rom"});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_FALSE(fs::exists(run.board->Path(leftover)));
    EXPECT_FALSE(fs::exists(run.board->Path(".other.rom.part-" + std::to_string(run.child))));
  }
}

// A process ID that no process has: a child that has ended and been reaped.
pid_t GoneProcess() {
  const pid_t child = fork();
  if (child == 0) _exit(0);
  int status = 0;
  waitpid(child, &status, 0);
  return child;
}

// Only regular files of this user, named exactly .NAME.part-PID, whose
// process is gone, are removed; a link is not followed.
TEST(KilledSave, ALaterRunRemovesOnlyLeftoversOfGoneProcesses) {
  CliBoard board(SampleImage("sample-7a10.rom"));
  const std::string gone = std::to_string(GoneProcess());
  const std::string alive = std::to_string(getpid());
  const std::string outside = board.Path("outside/kept.rom");
  fs::create_directory(board.Path("outside"));
  std::ofstream(outside) << "kept";
  const std::vector<std::string> removed = {".a.rom.part-" + gone, ".x.part-" + gone};
  std::vector<std::string> kept = {
      ".b.rom.part-" + alive,        // its process runs
      "e.rom.part-" + gone,          // no leading dot
      ".f.rom.part-" + gone + "x",   // not a process ID
      ".part-" + gone,               // no name before the mark
      ".g.rom.part-0" + gone,        // not a number as vrxflash writes one
  };
  for (const std::string& name : removed) std::ofstream(board.Path(name)) << "left";
  for (const std::string& name : kept) std::ofstream(board.Path(name)) << "kept";
  fs::create_symlink(outside, board.Path(".c.rom.part-" + gone));
  fs::create_directory(board.Path(".d.rom.part-" + gone));
  kept.push_back(".c.rom.part-" + gone);
  kept.push_back(".d.rom.part-" + gone);
  if (geteuid() == 0) {
    const std::string others = ".h.rom.part-" + gone;  // another user's
    std::ofstream(board.Path(others)) << "kept";
    ASSERT_EQ(chown(board.Path(others).c_str(), 65534, 65534), 0);
    kept.push_back(others);
  }

  const CliResult r = board.Run({"save", "saved.rom"});
  ASSERT_EQ(r.status, 0) << r.err;
  for (const std::string& name : removed) EXPECT_FALSE(fs::exists(board.Path(name))) << name;
  for (const std::string& name : kept)
    EXPECT_TRUE(fs::exists(fs::symlink_status(board.Path(name)))) << name;
  EXPECT_TRUE(fs::is_symlink(board.Path(".c.rom.part-" + gone)));
  EXPECT_EQ(ReadText(outside), "kept");
}

}  // namespace
}  // namespace vrx::test
