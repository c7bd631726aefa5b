// The access driver refusing every request from the Nth on, for every
// operation: densely over the first few hundred requests (bring-up, the ROM
// window, detection), then at a sample of points across the whole operation.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <tuple>

#include "fault_cell.h"
#include "report.h"

namespace vrx::test {
namespace {

using OpBoard = std::tuple<Operation, Board>;

class CleanRun : public ::testing::TestWithParam<OpBoard> {};

// Without a fault every operation succeeds and passes every check: the
// checks themselves are sound.
TEST_P(CleanRun, SucceedsAndPassesEveryCheck) {
  const auto& [op, board] = GetParam();
  for (const char* timing : {"timing none\n", "timing datasheet\n"}) {
    CellResult r = RunCell({op, std::string(board.lines) + timing, 0, {}, {}});
    ASSERT_TRUE(r.board_ok) << r.board_error;
    EXPECT_EQ(r.status, 0) << timing << Report(r);
    EXPECT_TRUE(r.problems.empty()) << timing << Report(r);
  }
}

class DriverFailsAfterN : public ::testing::TestWithParam<OpBoard> {};

constexpr uint64_t kDense = 200;   // every N up to here
constexpr uint64_t kSamples = 24;  // then this many points up to the end

TEST_P(DriverFailsAfterN, EndsCleanlyAtEveryRequest) {
  const auto& [op, board] = GetParam();
  const uint64_t total = CountRequests(op, board.lines);
  ASSERT_GT(total, 0u);
  std::set<uint64_t> points;
  for (uint64_t n = 0; n <= std::min(total, kDense); ++n) points.insert(n);
  for (uint64_t k = 1; k <= kSamples; ++k) points.insert(kDense + (total - std::min(total, kDense)) * k / kSamples);
  points.insert(total - 1);

  int failures = 0;
  for (uint64_t n : points) {
    CellResult r =
        RunCell({op, std::string(board.lines) + "timing none\n" + DriverFailsAfter(n), 1, {}, {}});
    ASSERT_TRUE(r.board_ok) << r.board_error;
    EXPECT_TRUE(r.problems.empty()) << "driver fails after " << n << " of " << total << ": "
                                    << Report(r);
    if (!r.problems.empty() && ++failures >= 5) break;  // enough to go on
  }
  // The whole count ran: the last point lets the operation finish.
  CellResult last = RunCell(
      {op, std::string(board.lines) + "timing none\n" + DriverFailsAfter(total), 1, {}, {}});
  EXPECT_EQ(last.status, 0) << Report(last);
}

std::string Name(const ::testing::TestParamInfo<OpBoard>& info) {
  return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
}

INSTANTIATE_TEST_SUITE_P(Matrix, CleanRun,
                         ::testing::Combine(::testing::ValuesIn(AllOperations()),
                                            ::testing::ValuesIn(AllBoards())),
                         Name);
INSTANTIATE_TEST_SUITE_P(Matrix, DriverFailsAfterN,
                         ::testing::Combine(::testing::ValuesIn(AllOperations()),
                                            ::testing::ValuesIn(SweepBoards())),
                         Name);

}  // namespace
}  // namespace vrx::test
