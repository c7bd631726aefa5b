// Operation 1 on page-write parts that take plain writes even with data
// protection on (`fault ignore-protect`; with `protect off` the unlocked
// writes of identification on a swapped board turn protection on, as the
// datasheets say): the write-protect test's complemented bytes land in the
// part, and the part must hold its image again afterwards, on either wiring.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "flash_boards.h"

namespace vrx::test {
namespace {

TEST(WriteProtectRestore, EveryPageWritePartOnEitherWiringGetsItsImageBack) {
  for (const char* chip : {"at29c010a", "w29ee011", "sst29ee010"}) {
    for (const char* wiring : {"straight", "swapped"}) {
      SCOPED_TRACE(std::string(chip) + " " + wiring);
      const std::vector<uint8_t> image = SampleImage();
      const std::string extra = std::string("fault ignore-protect\nwiring ") + wiring + "\n";
      SimBoard board(MakeBoard(BoardText(0x7A10, 4, chip, extra), image));
      ASSERT_TRUE(board.ok()) << board.error();
      auto request = NewRequest(1);
      auto reply = NewReply();
      EXPECT_EQ(board.Run(*request, *reply), 0) << reply->message;
      EXPECT_EQ(reply->flash_result, 0);
      const std::vector<uint8_t> part = board.PartContents();
      EXPECT_TRUE(std::equal(image.begin(), image.end(), part.begin()));
      EXPECT_TRUE(std::all_of(part.begin() + image.size(), part.end(),
                              [](uint8_t b) { return b == 0xFF; }));
    }
  }
}

}  // namespace
}  // namespace vrx::test
