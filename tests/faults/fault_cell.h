// One cell of the fault matrix: one operation of the library on a freshly
// built simulated board with one fault injected, and the checks every cell
// must pass whatever the fault: a status of 0, 1 or 2; a text with every
// failure; a ROM left exactly as it was by the read-only operations; and
// for a success, proof that the operation really did its job.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "support/fake_platform.h"

namespace vrx::test {

struct Operation {
  const char* name;
  int16_t code;
  int16_t source;  // operations 2 and 3
  bool read_only;  // the ROM must come out of the call unchanged
};

// 0, 1, 2 from the file, 2 with edits, 3 of the current ROM, 3 of an
// edited file, 4.
const std::vector<Operation>& AllOperations();

struct Board {
  const char* name;
  const char* lines;  // board-file lines: part, ROM type
};

// A serial and a parallel board.
const std::vector<Board>& SweepBoards();
// Every kind of flash part the programming routines tell apart.
const std::vector<Board>& AllBoards();

struct Cell {
  Operation op;
  std::string board;  // board-file lines, faults included
  // Non-zero: the simulator follows the host's clock, which moves this much
  // at every reading, so a dead part's timeouts cost few polls.
  uint32_t clock_step_ms = 0;
  // Runs on the platform before the call (file faults); gets the board's
  // directory so that it can name the files.
  std::function<void(FakePlatform&, const std::string& dir)> before;
  // Reads of the image or source file stop after this many bytes.
  std::optional<std::size_t> short_read;
};

struct CellResult {
  bool board_ok = false;
  std::string board_error;
  int16_t status = -1;
  std::string message;
  uint64_t requests = 0;  // driver requests the board saw, bring-up included
  uint64_t refused = 0;   // of which the driver refused
  std::vector<std::string> problems;  // every check that failed
};

// The names of the files a cell uses, inside the board's directory.
inline constexpr const char* kImageFile = "image.rom";    // operations 0, 2, 4
inline constexpr const char* kSourceFile = "source.rom";  // operation 3, edited
inline constexpr const char* kSavedFile = "saved.rom";    // operation 3's output

CellResult RunCell(const Cell& cell);

// Driver requests one clean run of `op` on `board` makes.
uint64_t CountRequests(const Operation& op, const char* board);

std::string DriverFailsAfter(uint64_t n);

void PrintTo(const Operation& op, std::ostream* os);
void PrintTo(const Board& board, std::ostream* os);

}  // namespace vrx::test
