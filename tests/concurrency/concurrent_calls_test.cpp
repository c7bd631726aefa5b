// Callers that overlap: threads of one host, and other programs reaching the
// same board. Calls of one process take turns; another program's call is
// turned away with status 2 while a call holds the board.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/portable_platform.h"
#include "platform/sim_hook.h"
#include "shared_board.h"

namespace vrx::test {
namespace {

constexpr const char* kInUse =
    "The adapter is in use by another program. Try again when it has finished.\n";

int16_t Call(DiagRequest& request, DiagReply& reply) {
  return VRX_Diag(nullptr, &request, &reply);
}

// Detect, load-and-compare and save from several threads at once: each call
// builds and drops the configuration tables of the one process context, so
// overlapping calls free them under each other (AddressSanitizer reports it).
TEST(Threads, OverlappingCallsTakeTurns) {
  const SharedBoard& board = Board();
  std::atomic<int> failures{0};
  auto worker = [&](int id) {
    const std::string saved = board.Path("saved-" + std::to_string(id) + ".rom");
    for (int round = 0; round < 6; ++round) {
      const int16_t operation = round % 3 == 0 ? 1 : round % 3 == 1 ? 0 : 3;
      auto request = Request(operation, operation == 3 ? saved : board.Path("rom.bin"));
      auto reply = Reply();
      if (Call(*request, *reply) != 0) {
        ADD_FAILURE() << "thread " << id << " operation " << operation << ": " << reply->message;
        ++failures;
      }
    }
  };
  std::vector<std::thread> threads;
  for (int id = 0; id < 4; ++id) threads.emplace_back(worker, id);
  for (std::thread& t : threads) t.join();

  EXPECT_EQ(failures.load(), 0);
  const std::vector<uint8_t> rom = board.Rom(board.first_image);
  EXPECT_TRUE(rom == board.first_image || rom == board.second_image);
  for (int id = 0; id < 4; ++id)
    EXPECT_EQ(ReadBytes(board.Path("saved-" + std::to_string(id) + ".rom")), rom) << id;
}

// A progress callback that stops the flash in its first report until the
// test lets it go on.
struct Gate {
  std::mutex mutex;
  std::condition_variable changed;
  bool entered = false;
  bool released = false;

  bool WaitEntered() {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(60), [this] { return entered; });
  }
  void Release() {
    std::lock_guard<std::mutex> lock(mutex);
    released = true;
    changed.notify_all();
  }
};
Gate gate;

void VRX_CALL HoldFirstProgress(int32_t) {
  std::unique_lock<std::mutex> lock(gate.mutex);
  if (gate.entered) return;
  gate.entered = true;
  gate.changed.notify_all();
  gate.changed.wait(lock, [] { return gate.released; });
}

TEST(Threads, ACallWaitsForTheFlashInProgress) {
  const SharedBoard& board = Board();
  const std::string image = board.Path("second.rom");
  std::filesystem::copy_file(VRX_SOURCE_DIR "/data/images/sample-7a10-v2.rom", image,
                             std::filesystem::copy_options::overwrite_existing);
  auto flash = Request(2, image);
  SetProgress(*flash, HoldFirstProgress);
  auto flash_reply = Reply();
  int16_t flash_status = -1;
  std::thread flasher([&] { flash_status = Call(*flash, *flash_reply); });
  ASSERT_TRUE(gate.WaitEntered()) << "the flash never reported progress";

  std::atomic<bool> detect_done{false};
  auto detect = Request(1);
  auto detect_reply = Reply();
  int16_t detect_status = -1;
  std::thread detector([&] {
    detect_status = Call(*detect, *detect_reply);
    detect_done = true;
  });
  // Long enough for a detect that does not wait to have finished many times over.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(detect_done.load()) << "detect ran in the middle of the flash";
  gate.Release();
  flasher.join();
  detector.join();

  EXPECT_EQ(flash_status, 0) << flash_reply->message;
  EXPECT_EQ(detect_status, 0) << detect_reply->message;
  EXPECT_EQ(board.Rom(board.second_image), board.second_image);
}

// Another program's platform on the same board file, named by another
// spelling of its path, holds the board from a thread of its own (a
// system mutex belongs to a thread, so the holder must not be the caller).
TEST(OtherProgram, IsTurnedAwayWhileItsClaimIsHeld) {
  const SharedBoard& board = Board();
  std::unique_ptr<Platform> system = CreateSystemPlatform();
  std::string error;
  const std::string spelled = board.dir + "/./board.board";
  std::unique_ptr<Platform> other = CreateSimulatedPlatform(*system, spelled, error);
  ASSERT_NE(other, nullptr) << error;

  std::mutex mutex;
  std::condition_variable changed;
  int stage = 0;  // 1: claim held (or refused), 2: let go
  bool claimed = false;
  std::thread holder([&] {
    bool busy = false;
    std::unique_ptr<AdapterClaim> claim = other->LockAdapter(busy);
    std::unique_lock<std::mutex> lock(mutex);
    claimed = claim != nullptr;
    stage = 1;
    changed.notify_all();
    changed.wait(lock, [&] { return stage == 2; });
  });
  {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [&] { return stage == 1; });
  }
  EXPECT_TRUE(claimed) << "a second platform could not claim a free board";

  const std::vector<uint8_t> rom_before = ReadBytes(board.Path("rom.bin"));
  auto flash = Request(2, VRX_SOURCE_DIR "/data/images/sample-7a10.rom");
  auto reply = Reply();
  if (claimed) {
    EXPECT_EQ(Call(*flash, *reply), 2);
    EXPECT_STREQ(reply->message, kInUse);
    EXPECT_EQ(ReadBytes(board.Path("rom.bin")), rom_before);
  }

  {
    std::lock_guard<std::mutex> lock(mutex);
    stage = 2;
    changed.notify_all();
  }
  holder.join();
  auto detect = Request(1);
  reply = Reply();
  EXPECT_EQ(Call(*detect, *reply), 0) << reply->message;
}

}  // namespace
}  // namespace vrx::test
