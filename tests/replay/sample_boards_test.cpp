// Every sample board, recorded and replayed: the replay of a command gives
// the same exit status, the same words and the same files as the run on
// the simulated adapter it was recorded from.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "replay_run.h"

namespace vrx::test {
namespace {

namespace fs = std::filesystem;

const std::string kBoards = VRX_SOURCE_DIR "/data/boards/";
const std::string kImages = VRX_SOURCE_DIR "/data/images/";
// vrxflash's own note about the board file a simulated run used: a replay
// has no board file and leaves it out.
const std::string kBoardNote = "this simulated board keeps its ROM in memory only";

struct Case {
  const char* name;
  std::vector<std::string> args;
};

const Case kCommands[] = {
    {"detect", {"detect"}},
    {"save", {"save", "saved.rom"}},
    {"verify", {"verify", kImages + "sample-7a10.rom"}},
    {"flash", {"flash", "-y", "--backup", "backup.rom", kImages + "sample-7a10-v2.rom"}},
};

// The samples with their ROM in memory only: the demo board writes its
// file back and is the ST M25P10 board once more.
std::vector<std::string> SampleBoards() {
  std::vector<std::string> boards;
  for (const auto& entry : fs::directory_iterator(kBoards))
    if (entry.path().extension() == ".board" && entry.path().stem() != "demo")
      boards.push_back(entry.path().stem().string());
  std::sort(boards.begin(), boards.end());
  return boards;
}

std::vector<std::string> With(std::vector<std::string> front, const std::vector<std::string>& args) {
  front.insert(front.end(), args.begin(), args.end());
  return front;
}

class SampleReplay : public ::testing::TestWithParam<std::tuple<std::string, int>> {};

TEST_P(SampleReplay, GivesTheRecordedRunsWordsStatusAndFiles) {
  const Case& command = kCommands[std::get<1>(GetParam())];
  WorkDir boards, recorded, replayed;
  const std::string board = SampleBoardCopy(std::get<0>(GetParam()), boards);
  const std::string recording = recorded.Path("run.rec");

  const RunResult live = recorded.Vrxflash(With({"--record", recording, "--sim", board}, command.args));
  const RunResult again = replayed.Vrxflash(With({"--sim", recording}, command.args));

  EXPECT_EQ(again.status, live.status) << again.err;
  EXPECT_EQ(again.out, live.out);
  EXPECT_EQ(again.err, WithoutLines(live.err, kBoardNote));
  EXPECT_EQ(replayed.Files(), recorded.Files("run.rec"));
  // The replay followed the recording throughout.
  EXPECT_EQ(again.err.find("The replay differs"), std::string::npos) << again.err;
}

INSTANTIATE_TEST_SUITE_P(
    Boards, SampleReplay,
    ::testing::Combine(::testing::ValuesIn(SampleBoards()), ::testing::Range(0, 4)),
    [](const auto& info) {
      std::string name = std::get<0>(info.param) + "_" + kCommands[std::get<1>(info.param)].name;
      for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      return name;
    });

}  // namespace
}  // namespace vrx::test
