// Paths that are not regular files, and saves whose writes fail: a call is
// refused at once and leaves nothing behind, neither a blocked call with the
// ROM window open nor a truncated image under the requested name.
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "core/text.h"
#include "flash/flash_boards.h"

namespace vrx::test {
namespace {

namespace fs = std::filesystem;

// Where the operation is pointed at the special path.
enum class Slot { kImage, kSource };

struct Operation {
  const char* name;
  int16_t code;
  int16_t source;  // operation 3: 1 the adapter's ROM, 0 a file
  Slot slot;
  const char* refusal;  // the message, "%s" standing for the path
};

const Operation kOperations[] = {
    {"load and compare", 0, 0, Slot::kImage, "File open error."},
    {"flash", 2, 0, Slot::kImage, "\"%s\" File open error."},
    {"save the ROM to it", 3, 1, Slot::kImage, "File open error."},
    {"save an edit of it", 3, 0, Slot::kSource, "File open error."},
    {"table information", 4, 0, Slot::kImage, "File open error."},
};

struct SpecialPath {
  std::string label;
  std::string path;
  bool fifo = false;  // an open of it may block: the watchdog opens its other end
};

std::vector<SpecialPath> SpecialPaths(const SimBoard& board) {
  std::vector<SpecialPath> paths;
  fs::create_directory(board.Path("a-directory"));
  paths.push_back({"directory", board.Path("a-directory")});
#if defined(_WIN32)
  paths.push_back({"device", "NUL"});
#else
  const std::string fifo = board.Path("a-fifo");
  EXPECT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  paths.push_back({"FIFO", fifo, true});
  paths.push_back({"device", "/dev/null"});
#endif
  return paths;
}

// A call that blocks in a FIFO is let go by opening the FIFO's other end,
// so that the case fails instead of hanging the suite.
int16_t RunUnblocked(SimBoard& board, DiagRequest& request, DiagReply& reply,
                     const SpecialPath& special, bool& blocked) {
  std::future<int16_t> call =
      std::async(std::launch::async, [&] { return board.Run(request, reply); });
  blocked = call.wait_for(std::chrono::seconds(20)) != std::future_status::ready;
#if !defined(_WIN32)
  if (blocked && special.fifo) {
    const int other_end = open(special.path.c_str(), O_RDWR | O_NONBLOCK);
    close(other_end);
  }
#else
  (void)special;
#endif
  return call.get();
}

TEST(SpecialPaths, AreRefusedAtOnce) {
  SimBoard board(MakeBoard(BoardText(0x7A10, 11, "st-m25p10")));
  ASSERT_TRUE(board.ok()) << board.error();
  const std::vector<uint8_t> rom = board.PartContents();
  for (const SpecialPath& special : SpecialPaths(board)) {
    for (const Operation& op : kOperations) {
      SCOPED_TRACE(special.label + ", " + op.name);
      auto request = NewRequest(op.code);
      request->source = op.source;
      const std::string output = board.Path("edited.rom");
      SetText(op.slot == Slot::kImage ? request->image_path : request->source_path, special.path);
      if (op.slot == Slot::kSource) SetText(request->image_path, output);
      auto reply = NewReply();

      bool blocked = false;
      EXPECT_EQ(RunUnblocked(board, *request, *reply, special, blocked), 1);
      EXPECT_FALSE(blocked) << "the call waited on the path";
      EXPECT_EQ(std::string(reply->message), Printf(op.refusal, special.path.c_str()));
      EXPECT_EQ(board.context().rom_access.mode, 0);  // the ROM window is closed
      EXPECT_EQ(board.PartContents(), rom);
      EXPECT_FALSE(fs::exists(output));
    }
  }
#if !defined(_WIN32)
  EXPECT_TRUE(fs::is_fifo(board.Path("a-fifo")));
#endif
}

// The write stops after 0 bytes, after some, or one byte short of the image.
TEST(FailedSave, LeavesNoFile) {
  SimBoard board(MakeBoard(BoardText(0x7A10, 11, "st-m25p10")));
  ASSERT_TRUE(board.ok()) << board.error();
  const std::string target = board.Path("backup.rom");
  const struct Case {
    const char* name;
    std::size_t budget;
    bool file_there_before;
  } cases[] = {{"nothing written", 0, false},
               {"part written", 0x1000, false},
               {"one byte short", 0xBFFF, false},
               {"over an earlier file", 0x1000, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.file_there_before) {
      ASSERT_TRUE(board.WriteFile("backup.rom", SampleImage()));
    }
    board.base().fail_writes_after = c.budget;
    auto request = NewRequest(3);
    request->source = 1;
    SetText(request->image_path, target);
    auto reply = NewReply();

    EXPECT_EQ(board.Run(*request, *reply), 1);
    EXPECT_STREQ(reply->message, "File write error.");
    EXPECT_FALSE(fs::exists(target));
  }

  board.base().fail_writes_after.reset();  // the same save whose writes succeed
  auto request = NewRequest(3);
  request->source = 1;
  SetText(request->image_path, target);
  auto reply = NewReply();
  EXPECT_EQ(board.Run(*request, *reply), 0) << reply->message;
  EXPECT_EQ(board.ReadFile("backup.rom"), SampleImage());
}

}  // namespace
}  // namespace vrx::test
