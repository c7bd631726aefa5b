// Recording and replay inside one host process, on every system the suite
// runs on (the Windows builds run it under Wine): a call replayed from its
// recording gives the very reply the simulated adapter gave, and so does a
// recording taken on another system (data/, taken on Linux).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "hw/taped_platform.h"
#include "support/sim_fixture.h"

namespace vrx::test {
namespace {

// The sample ST M25P10 board (data/boards/st-m25p10.board); the fixture
// adds its ROM file, persist and the virtual clock.
const char* const kBoard =
    "vendor_id 0x1E5A\ndevice_id 0x7A10\nrevision 0x00\nrev_nibble 0\nrom_type 11\n"
    "flash st-m25p10\nprotect on\npll 0x28 0x0000000C\nos nt\ntiming datasheet\n";
const std::string kImages = VRX_SOURCE_DIR "/data/images/";
const std::string kData = VRX_SOURCE_DIR "/tests/recording/data/";

std::vector<uint8_t> Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Reply {
  int16_t status = 0;
  std::vector<uint8_t> bytes;  // the whole record, its message with the board's folder cut out
};

// Detect (1), then flash (2) of `flash_image` when it is not empty.
std::vector<Reply> Calls(SimBoard& board, const std::string& flash_image) {
  std::vector<Reply> replies;
  for (int16_t operation : {1, 2}) {
    if (operation == 2 && flash_image.empty()) break;
    auto request = NewRequest(operation);
    if (operation == 2) {
      request->source = 1;  // the image file
      EXPECT_TRUE(board.WriteFile("new.rom", Bytes(flash_image)));
      const std::string path = board.Path("new.rom");
      std::strncpy(request->image_path, path.c_str(), sizeof request->image_path - 1);
    }
    auto reply = NewReply();
    Reply r;
    r.status = board.Run(*request, *reply);
    std::string message = reply->message;
    const std::string folder = board.Path("");
    for (std::size_t at; (at = message.find(folder)) != std::string::npos;) message.erase(at, folder.size());
    std::memset(reply->message, 0, sizeof reply->message);
    std::strncpy(reply->message, message.c_str(), sizeof reply->message - 1);
    const auto* raw = reinterpret_cast<const uint8_t*>(reply.get());
    r.bytes.assign(raw, raw + sizeof *reply);
    replies.push_back(r);
  }
  return replies;
}

PlatformWrap Recording(const std::string& path) {
  return [path](Platform& simulated) {
    std::string error;
    std::unique_ptr<Platform> p = CreateRecordingPlatform(simulated, path, error);
    EXPECT_TRUE(p) << error;
    return p;
  };
}

// The simulated board stays behind the replay only for its files: every
// answer about the adapter comes from the recording.
PlatformWrap Replay(const std::string& path) {
  return [path](Platform& simulated) {
    std::string error;
    std::unique_ptr<Platform> p = CreateReplayPlatform(simulated, path, error);
    EXPECT_TRUE(p) << error;
    return p;
  };
}

SimBoardSetup BoardSetup() { return SimBoardSetup{kBoard, Bytes(kImages + "sample-7a10.rom"), std::nullopt}; }

TEST(InProcessReplay, GivesTheRepliesTheSimulatedAdapterGave) {
  SimBoard folder(BoardSetup());  // a folder for the recording
  ASSERT_TRUE(folder.ok());
  const std::string path = folder.Path("calls.rec");
  SimBoard live(BoardSetup(), Recording(path));
  ASSERT_TRUE(live.ok()) << live.error();
  const std::vector<Reply> expected = Calls(live, kImages + "sample-7a10-v2.rom");
  ASSERT_EQ(expected.size(), 2u);
  EXPECT_EQ(expected[1].status, 0);

  SimBoard replayed(BoardSetup(), Replay(path));
  ASSERT_TRUE(replayed.ok()) << replayed.error();
  const std::vector<Reply> again = Calls(replayed, kImages + "sample-7a10-v2.rom");
  ASSERT_EQ(again.size(), expected.size());
  for (std::size_t i = 0; i < again.size(); ++i) {
    EXPECT_EQ(again[i].status, expected[i].status) << i;
    EXPECT_TRUE(again[i].bytes == expected[i].bytes) << "reply " << i << " differs";
  }
}

TEST(InProcessReplay, ARecordingTakenOnLinuxGivesTheSimulatedAdaptersReplyHere) {
  // data/st-m25p10-detect.rec: Calls(board, "") under Recording() on Linux
  // (VRX_WRITE_RECORDING=FILE makes it again).
  SimBoard live(BoardSetup());
  ASSERT_TRUE(live.ok()) << live.error();
  const std::vector<Reply> expected = Calls(live, "");
  if (const char* out = std::getenv("VRX_WRITE_RECORDING")) {
    SimBoard writer(BoardSetup(), Recording(out));
    Calls(writer, "");
  }
  SimBoard replayed(BoardSetup(), Replay(kData + "st-m25p10-detect.rec"));
  ASSERT_TRUE(replayed.ok()) << replayed.error();
  const std::vector<Reply> again = Calls(replayed, "");
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(again[0].status, expected[0].status);
  EXPECT_TRUE(again[0].bytes == expected[0].bytes);
  EXPECT_EQ(expected[0].status, 0);
}

}  // namespace
}  // namespace vrx::test
