// Files that fail: every operation with each of its files refusing to open,
// the image read stopping short, and the output file refusing its bytes.
#include <gtest/gtest.h>

#include <algorithm>

#include "fault_cell.h"
#include "report.h"

namespace vrx::test {
namespace {

const char* kSerial = "rom_type 11\nflash st-m25p10\ntiming none\n";
const char* kParallel = "rom_type 4\nflash sst39sf010a\ntiming none\n";

class FileFault : public ::testing::TestWithParam<Operation> {
 protected:
  void Expect(const Cell& cell, const std::string& what, bool must_fail) {
    for (const char* board : {kSerial, kParallel}) {
      Cell c = cell;
      c.board = board;
      c.clock_step_ms = 1;
      CellResult r = RunCell(c);
      ASSERT_TRUE(r.board_ok) << r.board_error;
      EXPECT_TRUE(r.problems.empty()) << what << " on " << board << Report(r);
      if (must_fail) {
        EXPECT_NE(r.status, 0) << what << " on " << board << Report(r);
      }
    }
  }
};

TEST_P(FileFault, FileThatCannotBeOpened) {
  const Operation& op = GetParam();
  for (const char* name : {kImageFile, kSourceFile, kSavedFile, "VRXVBIOS.CFG"}) {
    const std::string file = name;
    // Only the files the operation needs make it fail.
    const bool needed = file == "VRXVBIOS.CFG" ||
                        (file == kImageFile && op.code != 1 && op.code != 3) ||
                        (file == kSourceFile && op.code == 3 && op.source == 0) ||
                        (file == kSavedFile && op.code == 3);
    Cell cell{op, "", 0, [file](FakePlatform& p, const std::string& dir) {
                p.fail_open_paths.push_back(dir + file);
              }, {}};
    Expect(cell, "cannot open " + file, needed);
  }
}

// A read that stops at 0, 1, one block or one byte short of the image.
TEST_P(FileFault, ReadThatStopsShort) {
  const Operation& op = GetParam();
  for (std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{0x200}, std::size_t{0x3FFF}}) {
    Cell cell{op, "", 0, {}, n};
    // 0 and 1 bytes are no image at all; an edit refuses any cut source
    // (its record no longer matches). Longer cuts may load, flash or be
    // inspected: the checks then hold the result to the bytes delivered.
    const bool reads_image = op.code == 0 || op.code == 2 || op.code == 4 ||
                             (op.code == 3 && op.source == 0);
    const bool must_fail = reads_image && (n <= 1 || (op.code != 0 && op.code != 4 && op.source == 0));
    Expect(cell, "read stops after " + std::to_string(n), must_fail);
  }
}

TEST_P(FileFault, WriteThatStopsShort) {
  const Operation& op = GetParam();
  for (std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{0x3FFF}}) {
    Cell cell{op, "", 0, [n](FakePlatform& p, const std::string&) { p.fail_writes_after = n; }, {}};
    Expect(cell, "writes stop after " + std::to_string(n), op.code == 3);
  }
}

INSTANTIATE_TEST_SUITE_P(Matrix, FileFault, ::testing::ValuesIn(AllOperations()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vrx::test
