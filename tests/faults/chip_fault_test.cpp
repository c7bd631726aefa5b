// The simulator's chip faults under every operation on every kind of part:
// a part stuck busy, one that does not erase, one that flips a bit where it
// is programmed, one that ignores its write protection.
#include <gtest/gtest.h>

#include <tuple>

#include "fault_cell.h"
#include "report.h"

namespace vrx::test {
namespace {

struct ChipFault {
  const char* name;
  const char* line;
};
void PrintTo(const ChipFault& f, std::ostream* os) { *os << f.name; }

const ChipFault kChipFaults[] = {
    {"StuckBusy", "fault stuck-busy\n"},
    {"NoErase", "fault no-erase\n"},
    {"Bitflip", "fault bitflip 0x2345\n"},  // inside the image, past its header
    {"IgnoreProtect", "fault ignore-protect\n"},
};

using Params = std::tuple<Operation, Board, ChipFault>;
class ChipFaultCell : public ::testing::TestWithParam<Params> {};

TEST_P(ChipFaultCell, EndsCleanly) {
  const auto& [op, board, fault] = GetParam();
  // The virtual clock: page loads and busy times keep their real proportions.
  CellResult r = RunCell({op, std::string(board.lines) + fault.line, 0, {}, {}});
  ASSERT_TRUE(r.board_ok) << r.board_error;
  EXPECT_TRUE(r.problems.empty()) << Report(r);
}

INSTANTIATE_TEST_SUITE_P(Matrix, ChipFaultCell,
                         ::testing::Combine(::testing::ValuesIn(AllOperations()),
                                            ::testing::ValuesIn(AllBoards()),
                                            ::testing::ValuesIn(kChipFaults)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + "_" +
                                  std::get<1>(info.param).name + "_" + std::get<2>(info.param).name;
                         });

}  // namespace
}  // namespace vrx::test
