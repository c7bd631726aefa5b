// A part with a weak bit (a cell that does not take the value written to
// it) under the writes that probing the part makes: the serial lock test,
// the parallel protection test and the parallel ID sequence. Whatever the
// library writes to probe the part, it puts back everywhere it can, and it
// names exactly the bytes that stay changed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/text.h"
#include "flash_boards.h"

namespace vrx::test {
namespace {

// The image followed by data up to the end of the part: a restore that
// gives up after a page loses the rest, which an erased tail would hide.
std::vector<uint8_t> FullPart() {
  std::vector<uint8_t> part = SampleImage();
  const size_t length = part.size();
  part.resize(0x20000);
  for (size_t i = length; i < part.size(); ++i) part[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
  return part;
}

std::vector<uint32_t> Differences(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  std::vector<uint32_t> at;
  for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
    if (a[i] != b[i]) at.push_back(static_cast<uint32_t>(i));
  return at;
}

bool HasLineStarting(const std::string& text, const std::string& start) {
  for (size_t at = text.find(start); at != std::string::npos; at = text.find(start, at + 1))
    if (at == 0 || text[at - 1] == '\n') return true;
  return false;
}

struct Call {
  int16_t status;
  std::string message;
};

Call CallOn(SimBoard& board, int16_t operation, int16_t source = 0, const char* file = "") {
  auto request = NewRequest(operation);
  request->source = source;
  if (*file) SetText(request->image_path, board.Path(file));
  auto reply = NewReply();
  const int16_t status = board.Run(*request, *reply);
  return {status, reply->message};
}

struct WeakBitCase {
  const char* name;
  int rom_type;
  const char* chip;
  uint32_t weak;  // a byte the protection test writes
};
void PrintTo(const WeakBitCase& c, std::ostream* os) { *os << c.name; }

class WeakBitUnderProtectionTest : public ::testing::TestWithParam<WeakBitCase> {};

// Detect on an unprotected part: the protection test overwrites the start
// of the part (and a serial restore erases all of it); the weak cell cannot
// be given its value back, every other byte is.
TEST_P(WeakBitUnderProtectionTest, DetectPutsBackAllButTheWeakByteAndNamesIt) {
  const WeakBitCase& c = GetParam();
  const std::vector<uint8_t> part = FullPart();
  SimBoard board(MakeBoard(BoardText(0x7A10, c.rom_type, c.chip,
                                     Printf("protect off\nfault bitflip 0x%X\n", c.weak)),
                           part));
  ASSERT_TRUE(board.ok()) << board.error();
  const Call detect = CallOn(board, 1);
  EXPECT_EQ(detect.status, 1);
  EXPECT_TRUE(HasLineStarting(detect.message, Printf("ROM contents not restored at 0x%X-0x%X "
                                                    "(1 byte)",
                                                    c.weak, c.weak)))
      << detect.message;
  EXPECT_EQ(Differences(board.PartContents(), part), std::vector<uint32_t>{c.weak});
}

INSTANTIATE_TEST_SUITE_P(
    Parts, WeakBitUnderProtectionTest,
    ::testing::Values(WeakBitCase{"St", 11, "st-m25p10", 0x100},
                      WeakBitCase{"Atmel", 9, "atmel-at25f1024", 0x100},
                      WeakBitCase{"Generic", 15, "nx25f011b", 0x100},
                      WeakBitCase{"GenericDataFlash", 10, "atmel-at45db011", 0x100},
                      // The parallel protection test, on parts that take
                      // plain writes with their protection off: it writes
                      // every third byte, and its first page lands.
                      WeakBitCase{"ParallelPage", 8, "at29c010a", 0x3},
                      WeakBitCase{"ParallelErasingPage", 8, "w29ee011", 0x3}),
    [](const auto& info) { return std::string(info.param.name); });

struct ProbeCase {
  const char* name;
  const char* chip;
  const char* wiring;
};
void PrintTo(const ProbeCase& c, std::ostream* os) { *os << c.name; }

class WeakBitUnderIdProbeTest : public ::testing::TestWithParam<ProbeCase> {};

// The backup a flash takes first identifies the part. A weak cell at 0 is
// no reason to write byte 0: the probe changes the ROM at most where its
// stray cycles land, and puts back that page alone. The save succeeds with
// the part as it was, and the flash that follows runs.
TEST_P(WeakBitUnderIdProbeTest, WholePartSaveLeavesThePartAsItWas) {
  const ProbeCase& c = GetParam();
  const std::vector<uint8_t> part = FullPart();
  SimBoard board(MakeBoard(BoardText(0x7A10, 4, c.chip,
                                     std::string("protect off\nfault bitflip 0\nwiring ") +
                                         c.wiring + "\n"),
                           part));
  ASSERT_TRUE(board.ok()) << board.error();
  const Call save = CallOn(board, 3, VRX_SAVE_WHOLE_PART, "backup.rom");
  EXPECT_EQ(save.status, 0) << save.message;
  EXPECT_EQ(board.ReadFile("backup.rom").value_or(std::vector<uint8_t>{}), part);
  EXPECT_EQ(Differences(board.PartContents(), part), std::vector<uint32_t>{}) << save.message;
}

INSTANTIATE_TEST_SUITE_P(
    Parts, WeakBitUnderIdProbeTest,
    ::testing::Values(ProbeCase{"ByteStraight", "sst39sf010a", "straight"},
                      ProbeCase{"ByteSwapped", "sst39sf010a", "swapped"},
                      ProbeCase{"SlowEraseByteSwapped", "at49f010", "swapped"},
                      ProbeCase{"PageStraight", "at29c010a", "straight"},
                      ProbeCase{"PageSwapped", "at29c010a", "swapped"},
                      ProbeCase{"ErasingPageSwapped", "w29ee011", "swapped"},
                      ProbeCase{"OtherPageSwapped", "sst29ee010", "swapped"}),
    [](const auto& info) { return std::string(info.param.name); });

// The weak cell is where the straight cycle lands on a swapped board: that
// byte stays changed, and it alone is counted and named, by the save and by
// the flash, which the changed byte makes fail.
TEST(WeakBitUnderIdProbe, AByteThatStaysChangedIsCountedAndNamed) {
  const std::vector<uint8_t> part = FullPart();
  ASSERT_NE(part[0x5555], 0xAA);
  for (const int16_t operation : {3, 2}) {
    SCOPED_TRACE(operation);
    SimBoard board(MakeBoard(
        BoardText(0x7A10, 4, "at29c010a", "protect off\nwiring swapped\nfault bitflip 0x5555\n"),
        part));
    ASSERT_TRUE(board.ok()) << board.error();
    ASSERT_TRUE(board.WriteFile("other.rom", SampleImage()));
    const Call call = operation == 3 ? CallOn(board, 3, VRX_SAVE_WHOLE_PART, "backup.rom")
                                     : CallOn(board, 2, 1, "other.rom");
    EXPECT_EQ(call.status, 1);
    EXPECT_TRUE(call.message.ends_with(
        "Identifying the flash part changed 1 byte of the ROM at 0x5555-0x5555 (1 byte): the "
        "part stored command writes as data, and they could not be put back."))
        << call.message;
    if (operation == 3) {
      EXPECT_EQ(Differences(board.PartContents(), part), std::vector<uint32_t>{0x5555});
    }
  }
}

}  // namespace
}  // namespace vrx::test
