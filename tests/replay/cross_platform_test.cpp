// A recording does not depend on the system it was taken on. The one in
// data/ was taken by the Windows build under Wine (vrxflash.exe --record
// ... --sim st-m25p10.board detect); docs/recording.md says how to take it
// again.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "replay_run.h"

namespace vrx::test {
namespace {

const std::string kData = VRX_SOURCE_DIR "/tests/replay/data/";

TEST(CrossPlatform, AWindowsRecordingReplaysHereAsTheRunOnTheSimulatedBoardAndAsWindowsSaidIt) {
  WorkDir boards, here;
  const std::string board = SampleBoardCopy("st-m25p10", boards);
  const RunResult live = here.Vrxflash({"--sim", board, "detect"});
  const RunResult replay = here.Vrxflash({"--sim", kData + "wine-st-m25p10-detect.rec", "detect"});
  EXPECT_EQ(replay.status, 0) << replay.err;
  EXPECT_EQ(replay.out, live.out);
  const std::vector<uint8_t> said = ReadBytes(kData + "wine-st-m25p10-detect.out");
  EXPECT_EQ(replay.out, std::string(said.begin(), said.end()));
}

TEST(CrossPlatform, TheSameRunRecordedHereGivesTheWindowsRecordingByteForByte) {
  // So what the Windows build replays of the one, it replays of the other.
  WorkDir boards, here;
  const std::string board = SampleBoardCopy("st-m25p10", boards);
  const std::string recording = here.Path("here.rec");
  ASSERT_EQ(here.Vrxflash({"--record", recording, "--sim", board, "detect"}).status, 0);
  EXPECT_EQ(ReadBytes(recording), ReadBytes(kData + "wine-st-m25p10-detect.rec"));
}

}  // namespace
}  // namespace vrx::test
