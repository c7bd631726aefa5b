// Operation 3 whose file cannot be finished: every byte was written, and
// then the close fails (the system could not write what it had buffered).
// Nothing may be left under the requested name, on either kind of board.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/text.h"
#include "flash_boards.h"
#include "platform/file_faults.h"

namespace vrx::test {
namespace {

TEST(UnfinishedSave, CloseThatFailsLeavesNoFile) {
  struct Case { int rom_type; const char* chip; } cases[] = {{11, "st-m25p10"}, {4, "sst39sf010a"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chip);
    SimBoard board(MakeBoard(BoardText(0x7A10, c.rom_type, c.chip)));
    ASSERT_TRUE(board.ok()) << board.error();
    auto request = NewRequest(3);
    request->source = 1;
    SetText(request->image_path, board.Path("saved.rom"));
    auto reply = NewReply();
    FailFileStep(FileStep::kClose, "saved.rom");
    const int16_t status = board.Run(*request, *reply);
    FailFileStep(FileStep::kClose, "");
    EXPECT_EQ(status, 1);
    EXPECT_STREQ(reply->message, "File write error.");
    EXPECT_FALSE(std::filesystem::exists(board.Path("saved.rom")));
  }
}

}  // namespace
}  // namespace vrx::test
