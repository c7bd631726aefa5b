// What a flash must never do to a card: leave it unrecoverable after an
// interruption, report success over readings a dead driver gave, lose what
// the part held past the new image, or stop its progress short of the end.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "core/text.h"
#include "flash_run.h"
#include "sim/sim_platform.h"
#include "support/sim_fixture.h"

namespace vrx::test {
namespace {

const std::string kOldText = "2025/01/01 OLD  ";
const std::string kNewText = "2026/02/01 NEW  ";
constexpr uint32_t kSmall = 0x4000;  // short images keep the sweeps quick

uint64_t RequestsOfCleanFlash(const std::string& board, const std::vector<uint8_t>& rom,
                              const std::vector<uint8_t>& file) {
  SimBoard sim(SimBoardSetup{board, rom, std::string(kFlashConfig)});
  if (!sim.ok()) return 0;
  FlashOutcome out = RunFlashOn(sim, file);
  if (out.status != 0) return 0;
  return dynamic_cast<sim::SimPlatform&>(sim.platform()).adapter().requests();
}

// Every N in the first requests (bring-up, the window, the erase), then
// points spread over the whole flash up to its last request.
std::set<uint64_t> SweepPoints(uint64_t total) {
  std::set<uint64_t> points;
  for (uint64_t n = 0; n <= std::min<uint64_t>(total, 80); ++n) points.insert(n);
  for (uint64_t k = 1; k <= 40; ++k) points.insert(total * k / 41);
  points.insert(total - 1);
  return points;
}

struct CutCase {
  const char* name;
  const char* board;
  // The cut board follows the host's clock, one millisecond a reading, so
  // that the timeouts of a dead driver cost a few thousand polls (the serial
  // routines wait on the dead controller for seconds). A cut serial part is
  // left erased, the case this sweep is for; a byte-program part is written
  // through the window, which outlives the driver, so it shows that the
  // other states a cut leaves can be undone too.
  bool follow_host_clock;
};
void PrintTo(const CutCase& c, std::ostream* os) { *os << c.name; }

class PowerCut : public ::testing::TestWithParam<CutCase> {};

// The driver stops answering after N requests of a flash, as when the
// machine dies. The part holds data after its image that ends inside a
// page. On the next boot the same card, without the fault, must take its
// whole old contents back from a backup of the whole part, whatever N was.
TEST_P(PowerCut, EveryInterruptedFlashCanBeUndone) {
  const CutCase& c = GetParam();
  const std::string board = std::string(c.board) + "timing none\n";
  const std::string clock = c.follow_host_clock ? "clock real\n" : "";
  std::vector<uint8_t> backup = AsPart(TestImage(kOldText, kSmall));
  for (uint32_t i = kSmall; i < kSmall + 0x1081; ++i) backup[i] = static_cast<uint8_t>(i * 13 + 1);
  const auto new_image = TestImage(kNewText, kSmall);
  const uint64_t total = RequestsOfCleanFlash(board, backup, new_image);
  ASSERT_GT(total, 100u);

  for (uint64_t n : SweepPoints(total)) {
    std::vector<uint8_t> left;
    {
      SimBoard cut(SimBoardSetup{board + clock + "fault driver-fail-after " + std::to_string(n) + "\n",
                                 backup, std::string(kFlashConfig)});
      ASSERT_TRUE(cut.ok()) << cut.error();
      if (c.follow_host_clock) cut.base().auto_advance_ms = 1;
      FlashOutcome out = RunFlashOn(cut, new_image);
      EXPECT_NE(out.status, 0) << "after " << n << " of " << total << ": " << out.message;
      left = cut.PartContents();
    }
    SimBoard next_boot(SimBoardSetup{board, left, std::string(kFlashConfig)});
    ASSERT_TRUE(next_boot.ok()) << next_boot.error();
    FlashOutcome undo = RunFlashOn(next_boot, backup);
    EXPECT_EQ(Difference(next_boot.PartContents(), backup), "")
        << "after " << n << " of " << total << ": " << undo.message;
  }
}

INSTANTIATE_TEST_SUITE_P(Boards, PowerCut,
                         ::testing::Values(CutCase{"St", kStBoard, true},
                                           CutCase{"Atmel", kAtmelBoard, true},
                                           CutCase{"Generic", kGenericBoard, true},
                                           CutCase{"BytePart", kBytePartBoard, false},
                                           CutCase{"PagePart", kPagePartBoard, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A part erased by an interrupted flash reads 0xFF like an unmapped window;
// it answers its probe, so it can be programmed.
TEST(BlankPart, IsProgrammed) {
  const std::string swapped_byte_part = "rom_type 4\nwiring swapped\nflash sst39sf010a\n";
  const std::string swapped_page_part = "rom_type 4\nwiring swapped\nflash at29c010a\n";
  for (const std::string& board : {std::string(kStBoard), std::string(kAtmelBoard),
                                   std::string(kGenericBoard), std::string(kBytePartBoard),
                                   std::string(kPagePartBoard), swapped_byte_part,
                                   swapped_page_part}) {
    const auto image = TestImage(kNewText);
    FlashOutcome out = RunFlash({board, std::vector<uint8_t>(0x20000, 0xFF), image});
    ASSERT_TRUE(out.board_ok) << out.board_error;
    EXPECT_EQ(out.status, 0) << board << out.message;
    EXPECT_EQ(Difference(Head(out.rom, image.size()), image), "") << board;
  }
}

struct KeepCase {
  const char* name;
  const char* board;
};
void PrintTo(const KeepCase& c, std::ostream* os) { *os << c.name; }

class BeyondTheImage : public ::testing::TestWithParam<KeepCase> {};

// The backup a host makes holds the old image only: what the part held
// after it must come out of the flash as it went in.
TEST_P(BeyondTheImage, SurvivesTheFlash) {
  std::vector<uint8_t> rom = AsPart(TestImage(kOldText));
  for (size_t i = 0xC000; i < rom.size(); ++i) rom[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
  rom[rom.size() - 1] = 0x5A;  // the part's very last byte too
  const auto image = TestImage(kNewText);
  FlashOutcome out = RunFlash({GetParam().board, rom, image});
  ASSERT_TRUE(out.board_ok) << out.board_error;
  EXPECT_EQ(out.status, 0) << out.message;
  std::vector<uint8_t> expected = rom;
  std::copy(image.begin(), image.end(), expected.begin());
  EXPECT_EQ(Difference(AsPart(out.rom), expected), "");
  EXPECT_NE(out.message.find("49152 of 49152 bytes verified."), std::string::npos) << out.message;
  ASSERT_FALSE(out.progress.empty());
  EXPECT_EQ(out.progress.back(), 100);
}

INSTANTIATE_TEST_SUITE_P(Parts, BeyondTheImage,
                         ::testing::Values(KeepCase{"St", kStBoard}, KeepCase{"Atmel", kAtmelBoard},
                                           KeepCase{"Generic", kGenericBoard},
                                           KeepCase{"BytePart", kBytePartBoard},
                                           KeepCase{"PagePart", kPagePartBoard}),
                         [](const auto& info) { return std::string(info.param.name); });

// A board whose part answers only through the swapped tables is sized by
// the ID that answered, and programmed to the end of its progress.
TEST(SwappedWiring, IsFlashedWithFullProgress) {
  for (const char* part : {"sst39sf010a", "at29c010a"}) {
    const std::string board = std::string("rom_type 4\nwiring swapped\nflash ") + part + "\n";
    const auto image = TestImage(kNewText);
    FlashOutcome out = RunFlash({board, TestImage(kOldText), image});
    ASSERT_TRUE(out.board_ok) << out.board_error;
    EXPECT_EQ(out.status, 0) << part << ": " << out.message;
    EXPECT_EQ(Difference(Head(out.rom, image.size()), image), "") << part;
    ASSERT_FALSE(out.progress.empty()) << part;
    EXPECT_EQ(out.progress.back(), 100) << part;
    EXPECT_EQ(std::count(out.progress.begin(), out.progress.end(), 100), 1) << part;
  }
}

// Points at which the driver stops answering, across bring-up,
// identification, detection and a flash: no call that met a refusal
// reports success, and each says the driver refused requests.
TEST(RefusedRequests, NeverEndInSuccess) {
  const auto old_image = TestImage(kOldText, kSmall);
  const auto new_image = TestImage(kNewText, kSmall);
  for (int16_t operation : {1, 2}) {
    for (const std::string& part : {std::string(kStBoard), std::string(kBytePartBoard),
                                   std::string(kStBoard) + "os 9x\n"}) {
      const std::string board = part + "timing none\n";
      for (uint64_t n : {0, 1, 2, 5, 9, 14, 20, 30, 45, 60, 200, 2000}) {
        SimBoard sim(SimBoardSetup{board + "clock real\nfault driver-fail-after " +
                                       std::to_string(n) + "\n",
                                   old_image, std::string(kFlashConfig)});
        ASSERT_TRUE(sim.ok()) << sim.error();
        sim.base().auto_advance_ms = 1;
        sim.WriteFile("new.rom", new_image);
        auto request = NewRequest(operation);
        auto reply = NewReply();
        request->source = 1;
        SetText(request->image_path, sim.Path("new.rom"));
        const int16_t status = sim.Run(*request, *reply);
        const uint64_t refused =
            dynamic_cast<sim::SimPlatform&>(sim.platform()).adapter().refused_requests();
        const std::string message(reply->message);
        if (refused == 0) continue;  // the call ended before the Nth request
        EXPECT_NE(status, 0) << "operation " << operation << ", after " << n << ": " << message;
        EXPECT_NE(message.find("The access driver refused "), std::string::npos)
            << "operation " << operation << ", after " << n << ": " << message;
        EXPECT_EQ(message.find("does not support this graphic device"), std::string::npos)
            << "after " << n << ": " << message;
        EXPECT_EQ(message.back(), '\n');
      }
    }
  }
}

}  // namespace
}  // namespace vrx::test
