// What the board's 4-bit ROM-type strap code says of its flash part, one
// row per code: every fact the library keys on the code is read from here.
#pragma once

#include <cstdint>
#include <span>

namespace vrx {

// The routine that programs, write-disables and restores the part.
enum class SerialProgramming : uint8_t {
  kNone,     // no serial routine: nothing is programmed through the controller
  kSt,       // chip erase, then pages with write enable re-armed before each
  kAtmel,    // as kSt, with the ATMEL chip-erase command and its own waits
  kGeneric,  // no erase: each page written replaces what the part held
};

// Which lock test the part is given.
enum class LockTestKind : uint8_t {
  kNone,     // no serial lock test
  kSt,       // ST and ATMEL commands, ST texts
  kGeneric,  // generic commands and texts
};

struct SerialPartRow {
  const char* name;      // as detect and the messages name the part
  uint32_t size;         // bytes the code names; 0 when it names no serial size
  uint32_t page_size;    // bytes one page transfer of the controller moves; 0 for none
  SerialProgramming programming;
  LockTestKind lock_test;
  bool parallel;         // the code names a parallel part (or no ROM): the parallel path is taken
};

inline constexpr int kRomTypeCount = 16;
// The largest page_size of a row: the routines' page buffers are this long.
inline constexpr uint32_t kMaxSerialPageSize = 256;

// The row of a strap code; only its low four bits count.
const SerialPartRow& SerialPartFor(uint8_t rom_type);
// Every row, indexed by the strap code.
std::span<const SerialPartRow, kRomTypeCount> SerialPartRows();

}  // namespace vrx
