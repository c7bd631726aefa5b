// vrxflash started with a standard descriptor closed, or writing into a pipe
// whose reader goes away: the flash is the same as on a terminal. The part
// ends holding the new image and the exit status is the flash's.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <string>
#include <vector>

#include "cli_run.h"

namespace vrx::test {
namespace {

constexpr std::size_t kPartSize = 0x20000;

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The whole part after a flash of `image`: the image, then erased bytes.
std::vector<uint8_t> PartHolding(std::vector<uint8_t> image) {
  image.resize(kPartSize, 0xFF);
  return image;
}

// "exit N", or the signal that ended the process.
std::string Ending(int raw) {
  if (WIFEXITED(raw)) return "exit " + std::to_string(WEXITSTATUS(raw));
  if (WIFSIGNALED(raw)) return "signal " + std::to_string(WTERMSIG(raw));
  return "unknown";
}

int OpenForTest(const std::string& path, int flags) {
  return open(path.c_str(), flags | O_CLOEXEC, 0644);
}

class StandardStreams : public ::testing::Test {
 protected:
  StandardStreams() : board_(SampleImage("sample-7a10.rom")) {
    board_.WriteFile(board_.Path("v2.rom"), image_);
  }

  std::vector<std::string> FlashArgs(bool json) const {
    std::vector<std::string> args = {"flash", "--yes", "--no-backup", "--sim", board_.board(),
                                     "v2.rom"};
    if (json) args.push_back("--json");
    return args;
  }

  const std::vector<uint8_t> image_ = SampleImage("sample-7a10-v2.rom");
  CliBoard board_;
};

// Before, the first file vrxflash opened took the free number: the board's
// ROM file, which then received the progress lines or the JSON document.
TEST_F(StandardStreams, AClosedDescriptorNeverReceivesOutputMeantForIt) {
  struct Case {
    const char* name;
    std::array<bool, 3> closed;
    bool json;
  };
  const Case cases[] = {
      {"stderr closed", {false, false, true}, false},
      {"stdout closed, --json", {false, true, false}, true},
      {"stdin, stdout and stderr closed, --json", {true, true, true}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    board_.WriteFile(board_.Path("rom.bin"), SampleImage("sample-7a10.rom"));
    const int null_in = OpenForTest("/dev/null", O_RDONLY);
    const int null_out = OpenForTest("/dev/null", O_WRONLY);
    ASSERT_GE(null_in, 3);
    ASSERT_GE(null_out, 3);
    const std::array<int, 3> streams = {c.closed[0] ? kClosedStream : null_in,
                                        c.closed[1] ? kClosedStream : null_out,
                                        c.closed[2] ? kClosedStream : null_out};
    const pid_t child = StartVrxflashOn(board_, FlashArgs(c.json), streams);
    close(null_in);
    close(null_out);
    ASSERT_GT(child, 0);
    int raw = 0;
    ASSERT_EQ(waitpid(child, &raw, 0), child);
    EXPECT_EQ(Ending(raw), "exit 0");
    EXPECT_EQ(board_.Rom(), PartHolding(image_));
  }
}

// Before, the first write into the pipe after its reader had gone ended the
// run by SIGPIPE at a few percent, the part mostly erased.
TEST_F(StandardStreams, AReaderThatGoesAwayDoesNotStopTheFlash) {
  enum class Into { kStderr, kBoth, kStdout };
  struct Case {
    const char* name;
    Into into;
    bool json;
    bool read_a_line;         // as `| head -1` does, else the reader is gone before the start
    // What the stream outside the pipe says at the end. Only a reader gone
    // before the start makes a write fail for certain: one that reads a
    // line may leave after the last line is already in the pipe.
    const char* other_holds;
  };
  const Case cases[] = {
      {"stderr into the pipe", Into::kStderr, false, false,
       "vrxflash: cannot write the standard error; its messages were lost\n"},
      {"stdout and stderr into the pipe (2>&1 | head -1)", Into::kBoth, false, true, nullptr},
      {"--json into the pipe", Into::kStdout, true, false,
       "vrxflash: cannot write the standard output: Broken pipe\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    board_.WriteFile(board_.Path("rom.bin"), SampleImage("sample-7a10.rom"));
    int pipe_ends[2];
    ASSERT_EQ(pipe2(pipe_ends, O_CLOEXEC), 0);
    const std::string other_path = board_.Path("other.txt");
    const int null_in = OpenForTest("/dev/null", O_RDONLY);
    const int other = OpenForTest(other_path, O_WRONLY | O_CREAT | O_TRUNC);
    ASSERT_GE(null_in, 3);
    ASSERT_GE(other, 3);
    const int out = c.into == Into::kStderr ? other : pipe_ends[1];
    const int err = c.into == Into::kStdout ? other : pipe_ends[1];
    if (!c.read_a_line) close(pipe_ends[0]);
    const pid_t child = StartVrxflashOn(board_, FlashArgs(c.json), {null_in, out, err});
    close(pipe_ends[1]);
    close(null_in);
    close(other);
    ASSERT_GT(child, 0);
    std::string line;
    for (char byte = 0; c.read_a_line && byte != '\n' && read(pipe_ends[0], &byte, 1) == 1;)
      line += byte;
    if (c.read_a_line) close(pipe_ends[0]);
    int raw = 0;
    ASSERT_EQ(waitpid(child, &raw, 0), child);
    const std::string said = ReadText(other_path);
    if (c.read_a_line) { EXPECT_TRUE(Contains(line, "progress: ")) << line; }
    EXPECT_EQ(Ending(raw), "exit 0") << said;
    EXPECT_EQ(board_.Rom(), PartHolding(image_));
    if (c.other_holds != nullptr) { EXPECT_TRUE(Contains(said, c.other_holds)) << said; }
  }
}

}  // namespace
}  // namespace vrx::test
