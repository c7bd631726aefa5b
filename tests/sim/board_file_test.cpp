/*
 * Feeds board descriptions to the simulator's parser and checks either the BoardConfig it fills in
 * or the exact error text it gives back. LoadBoardFile starts from a path on disk, while
 * ParseBoard takes the text itself plus a name to quote in errors. Both return false on failure
 * and set the error string, which begins with the board's name and, for a bad line, its number. A
 * rom entry pulls in a second file, so the tests that need real files build them in a ScratchDir.
 * Messages are compared whole, so rewording one in the parser means changing the expectations
 * here.
 */
#include <gtest/gtest.h>

#include "sim/board_file.h"
#include "sim_fixtures.h"
#include "support/fake_platform.h"

namespace vrx::sim::testing {
namespace {

// The text mixes hex and decimal numbers, both comment marks (# and ;), uneven spacing and
// repeated keys, so a single load covers the lexical rules along with the keys.
TEST(BoardFile, ReadsEveryKey) {
  ScratchDir dir;
  // The ROM sits beside the boards directory, not inside it, so the load works only if ../ is
  // taken from the board file's own location and not from the working directory.
  dir.Write("images/start.rom", std::vector<uint8_t>{0x55, 0xAA, 0x02});
  std::string path = dir.Write("boards/full.board",
                               "# a full board\n"
                               "vendor_id   0x1E5A        ; PCI vendor ID\n"
                               "device_id   0x7a20\n"
                               "revision    129\n"
                               "rev_nibble  3\n"
                               "rom_type    15\n"
                               "flash       sst39sf010a\n"
                               "wiring      swapped\n"
                               "protect     off\n"
                               "rom         ../images/start.rom\n"
                               "persist     1\n"
                               "fast_write  1\n"
                               "os          9x\n"
                               "timing      none\n"
                               "clock       virtual\n"
                               "rom_decode  off\n"
                               "reg  0x158  0x20000000\n"
                               "pll  0x28   0x0000000C\n"
                               "fault stuck-busy\n"
                               "fault bitflip 0x100\n"
                               "fault driver-fail-after 12\n"
                               "fault refuse-request 0x9c4064d8 2\n"
                               "fault refuse-request 3 1\n");
  test::FakePlatform files;
  BoardConfig b;
  std::string error;
  ASSERT_TRUE(LoadBoardFile(path, files, b, error)) << error;
  EXPECT_EQ(b.vendor_id, 0x1E5A);
  EXPECT_EQ(b.device_id, 0x7A20);
  EXPECT_EQ(b.revision, 129);
  EXPECT_EQ(b.rev_nibble, 3);
  EXPECT_EQ(b.rom_type, 15);
  EXPECT_EQ(b.flash, "sst39sf010a");
  // Comment lines count too: the leading # line is 1 and vendor_id is 2, which puts flash on 7.
  // The number is kept in the config so that a later complaint about the chip name can still point
  // at its line.
  EXPECT_EQ(b.flash_line, 7);
  EXPECT_TRUE(b.wiring_swapped);
  EXPECT_FALSE(b.protect);
  EXPECT_EQ(b.rom_contents, (std::vector<uint8_t>{0x55, 0xAA, 0x02}));
  // Compared as files, not as strings, because the resolved path may still contain the ../ step.
  EXPECT_TRUE(std::filesystem::equivalent(b.rom_path, dir.File("images/start.rom")));
  EXPECT_TRUE(b.persist);
  EXPECT_TRUE(b.fast_write);
  EXPECT_EQ(b.os, DriverOs::k9x);
  EXPECT_FALSE(b.timing_datasheet);
  EXPECT_TRUE(b.clock_virtual);
  EXPECT_FALSE(b.rom_decode);
  EXPECT_EQ(b.regs, (std::vector<std::pair<uint32_t, uint32_t>>{{0x158, 0x20000000}}));
  EXPECT_EQ(b.plls, (std::vector<std::pair<uint32_t, uint32_t>>{{0x28, 0x0C}}));
  // Repeated refuse-request lines add entries in file order; a later one does not replace an
  // earlier one. The code can be hex or decimal, so the last line gives code 3, occurrence 1.
  ASSERT_EQ(b.refused_requests.size(), 2u);
  EXPECT_EQ(b.refused_requests[0].code, 0x9c4064d8u);
  EXPECT_EQ(b.refused_requests[0].occurrence, 2u);
  EXPECT_EQ(b.refused_requests[1].code, 3u);
  EXPECT_EQ(b.refused_requests[1].occurrence, 1u);
  EXPECT_TRUE(b.faults.stuck_busy);
  // A fault that the file does not name stays off even when others are set.
  EXPECT_FALSE(b.faults.no_erase);
  EXPECT_TRUE(b.faults.bitflip);
  EXPECT_EQ(b.faults.bitflip_offset, 0x100u);
  EXPECT_EQ(b.driver_fail_after, 12u);
}

TEST(BoardFile, DefaultsWhenKeysAreAbsent) {
  test::FakePlatform files;
  BoardConfig b;
  std::string error;
  // No key is mandatory: a board with nothing but a comment and a blank line parses and keeps the
  // defaults.
  ASSERT_TRUE(ParseBoard("; nothing but a comment\n\n", "empty.board", files, b, error)) << error;
  EXPECT_TRUE(b.rom_decode);
  EXPECT_FALSE(b.clock_virtual);
  EXPECT_EQ(b.os, DriverOs::kNt);
  EXPECT_TRUE(b.rom_path.empty());
  // An unset optional means the driver never fails by count, which keeps that state apart from any
  // number a board could give.
  EXPECT_FALSE(b.driver_fail_after.has_value());
}

// The same BoardConfig goes through four parses in a row, so this also checks that a parse starts
// from defaults and does not build on the previous result.
TEST(BoardFile, SlowTimingStuckCountsAndTheWriteGate) {
  test::FakePlatform files;
  BoardConfig b;
  std::string error;
  ASSERT_TRUE(ParseBoard("timing max\nfault stuck-busy 3\nfault controller-stuck 7\n"
                         "fault slow 4\nwrite_gate 0x50 0x1\n",
                         "b.board", files, b, error))
      << error;
  EXPECT_TRUE(b.timing_datasheet);
  // "timing max" turns on both flags: it is a variant of datasheet timing, not an alternative to
  // it.
  EXPECT_TRUE(b.timing_max);
  EXPECT_TRUE(b.faults.stuck_busy);
  EXPECT_EQ(b.faults.stuck_busy_after, 3u);
  EXPECT_TRUE(b.faults.controller_stuck);
  EXPECT_EQ(b.faults.controller_stuck_after, 7u);
  EXPECT_EQ(b.faults.slow_factor, 4u);
  ASSERT_TRUE(b.write_gate.has_value());
  EXPECT_EQ(b.write_gate->first, 0x50u);
  EXPECT_EQ(b.write_gate->second, 0x1u);

  ASSERT_TRUE(ParseBoard("fault hold-busy 3 250\nfault bitflip 0x10 4\nfault hold-controller 5 990\n",
                         "b.board", files, b, error))
      << error;
  // The first number picks which operation or transfer is held, counting from 1, and the second is
  // the duration in milliseconds: operation 3 is held for 250 ms.
  EXPECT_EQ(b.faults.hold_busy_op, 3u);
  EXPECT_EQ(b.faults.hold_busy_ms, 250u);
  EXPECT_EQ(b.faults.hold_controller_transfer, 5u);
  EXPECT_EQ(b.faults.hold_controller_ms, 990u);
  EXPECT_TRUE(b.faults.bitflip);
  EXPECT_EQ(b.faults.bitflip_offset, 0x10u);
  EXPECT_EQ(b.faults.bitflip_count, 4u);

  ASSERT_TRUE(ParseBoard("fault disturb 0xC005 388\n", "b.board", files, b, error)) << error;
  EXPECT_EQ(b.faults.disturb_offset, 0xC005u);
  EXPECT_EQ(b.faults.disturb_op, 388u);

  ASSERT_TRUE(ParseBoard("fault controller-stuck\n", "b.board", files, b, error)) << error;
  EXPECT_TRUE(b.faults.controller_stuck);
  // Without a count the value is 0, not the 7 left by the first parse.
  EXPECT_EQ(b.faults.controller_stuck_after, 0u) << "stuck from the first transfer";
  // The first parse set this to true; it is false again because the last text has no timing line.
  EXPECT_FALSE(b.timing_max);
}

// One rejected board: the text to parse and the complete message it must produce.
struct BadBoard {
  const char* text;
  const char* error;
};

class BoardFileErrors : public ::testing::TestWithParam<BadBoard> {};

// Each table row runs as its own test, so one wrong message does not hide the others.
TEST_P(BoardFileErrors, NameFileAndLine) {
  test::FakePlatform files;
  BoardConfig b;
  std::string error;
  EXPECT_FALSE(ParseBoard(GetParam().text, "board.board", files, b, error));
  EXPECT_EQ(error, GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BoardFileErrors,
    ::testing::Values(
        BadBoard{"vendor_id 0x1E5A\n; comment\n\n\n\nflash none\nfals 1\n",
                 "board.board:7: unknown key 'fals'"},
        BadBoard{"device_id 0x7G10\n", "board.board:1: bad number '0x7G10'"},
        BadBoard{"device_id 0x\n", "board.board:1: bad number '0x'"},
        BadBoard{"revision -1\n", "board.board:1: bad number '-1'"},
        BadBoard{"reg 0x10 0x100000000\n", "board.board:1: bad number '0x100000000'"},
        BadBoard{"vendor_id 0x10000\n", "board.board:1: value 0x10000 out of range for 'vendor_id'"},
        BadBoard{"rom_type 16\n", "board.board:1: value 16 out of range for 'rom_type'"},
        BadBoard{"\ndevice_id\n", "board.board:2: missing value for 'device_id'"},
        BadBoard{"fault hold-busy 2\n", "board.board:1: missing value for 'fault hold-busy'"},
        BadBoard{"fault hold-busy 0 10\n",
                 "board.board:1: hold-busy operation must be at least 1"},
        BadBoard{"fault hold-controller 0 10\n",
                 "board.board:1: hold-controller transfer must be at least 1"},
        BadBoard{"fault disturb 0x10\n", "board.board:1: missing value for 'fault disturb'"},
        BadBoard{"fault disturb 0x10 0\n", "board.board:1: disturb operation must be at least 1"},
        BadBoard{"fault bitflip 0x10 0\n", "board.board:1: bitflip count must be at least 1"},
        BadBoard{"os nt 9x\n", "board.board:1: unexpected '9x'"},
        BadBoard{"wiring crossed\n", "board.board:1: bad value 'crossed' for 'wiring'"},
        BadBoard{"clock fast\n", "board.board:1: bad value 'fast' for 'clock'"},
        BadBoard{"fault melt\n", "board.board:1: unknown fault 'melt'"},
        BadBoard{"fault bitflip\n", "board.board:1: missing value for 'fault bitflip'"},
        BadBoard{"fault driver-fail-after ten\n", "board.board:1: bad number 'ten'"},
        BadBoard{"pll 0x29 1\n", "board.board:1: offset 0x29 is not a multiple of 4"},
        BadBoard{"pll 0x100 1\n", "board.board:1: value 0x100 out of range for 'pll'"},
        BadBoard{"rom missing.rom\n", "board.board:1: cannot read rom file 'missing.rom'"},
        BadBoard{"fault slow 0\n", "board.board:1: slow factor must be at least 1"},
        BadBoard{"fault slow\n", "board.board:1: missing value for 'fault slow'"},
        BadBoard{"fault stuck-busy 1 2\n", "board.board:1: unexpected '2'"},
        BadBoard{"fault refuse-request 0x9c4064d8\n",
                 "board.board:1: missing value for 'fault refuse-request'"},
        BadBoard{"fault refuse-request 0x9c4064d8 0\n",
                 "board.board:1: refuse-request occurrence must be at least 1"},
        BadBoard{"fault refuse-request 0x9c4064d8 1 2\n", "board.board:1: unexpected '2'"},
        BadBoard{"fault refuse-request read 1\n", "board.board:1: bad number 'read'"},
        BadBoard{"timing slow\n", "board.board:1: bad value 'slow' for 'timing'"},
        BadBoard{"write_gate 0x52 1\n",
                 "board.board:1: write_gate needs a dword offset and a non-zero mask"}));

TEST(BoardFile, MissingAndOversizedFiles) {
  ScratchDir dir;
  test::FakePlatform files;
  BoardConfig b;
  std::string error;
  std::string absent = dir.File("absent.board");
  EXPECT_FALSE(LoadBoardFile(absent, files, b, error));
  // With no file there is no line to blame, so this message carries the path alone.
  EXPECT_EQ(error, absent + ": cannot open board file");

  // 0x20001 is 131073 bytes, one more than the 128 KiB (131072) limit.
  dir.Write("big.rom", std::vector<uint8_t>(0x20001, 0));
  std::string board = dir.Write("big.board", "flash none\nrom big.rom\n");
  EXPECT_FALSE(LoadBoardFile(board, files, b, error));
  EXPECT_EQ(error, board + ":2: rom file '" + dir.File("big.rom") + "' is larger than 128 KiB");
}

// Both functions work on the text alone and accept either path style on any host. Joining keeps
// ../ as it is and uses a backslash when the directory is written with backslashes.
TEST(BoardFile, PathsResolveAgainstTheBoardDirectory) {
  EXPECT_EQ(ResolvePath("/a/boards", "../images/x.rom"), "/a/boards/../images/x.rom");
  EXPECT_EQ(ResolvePath("C:\\VRX\\boards", "x.rom"), "C:\\VRX\\boards\\x.rom");
  EXPECT_EQ(ResolvePath("/a/boards", "/abs/x.rom"), "/abs/x.rom");
  // A drive letter makes a path absolute, just as a leading slash does, so the board directory is
  // ignored.
  EXPECT_EQ(ResolvePath("/a/boards", "D:\\x.rom"), "D:\\x.rom");
  EXPECT_EQ(ResolvePath("", "x.rom"), "x.rom");
  EXPECT_EQ(DirectoryOf("C:\\VRX\\boards\\a.board"), "C:\\VRX\\boards");
  // A bare file name has an empty directory, and ResolvePath leaves a name unchanged for an empty
  // directory, so such a board finds its ROM relative to the working directory.
  EXPECT_EQ(DirectoryOf("a.board"), "");
}

}  // namespace
}  // namespace vrx::sim::testing
