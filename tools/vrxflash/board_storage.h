// Where a simulated board keeps its ROM between runs, read from the board
// file's own lines: with `persist 1` and a `rom` file the file is the part's
// storage; otherwise every run starts from the rom file (or an erased part)
// again, and what a flash wrote is gone when vrxflash exits.
//
// vrxflash reads the two keys itself rather than asking the library: the
// library's reply has a fixed layout that hosts rely on and no field for
// it, and the simulator is a back end the library hides. The board file is
// the one vrxflash was given; the simulator reports its errors itself.
#pragma once

#include <string>

namespace vrx::cli {

struct BoardStorage {
  bool persist = false;   // `persist 1` (or `on`); the simulator's default is 0
  bool has_rom = false;   // a `rom` line names the ROM file
  bool Persistent() const { return persist && has_rom; }
};

// The storage keys of the board file at `path`, as far as they can be read.
BoardStorage ReadBoardStorage(const std::string& path);

// The note that a flash on such a board leaves nothing behind; empty for a
// board that keeps its ROM in its file.
std::string MemoryOnlyNote(const std::string& path, const BoardStorage& storage);

}  // namespace vrx::cli
