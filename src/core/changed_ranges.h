// The bytes of the ROM that differ from a copy taken before a write, as
// ranges a user can look up in a dump: what a restore or an ID probe could
// not put back.
#pragma once

#include <cstdint>
#include <string>

#include "seams/seams.h"

namespace vrx {

struct ChangedRanges {
  // Ranges named one by one; any further ones are counted. A failed erase
  // can leave thousands, which no reply text could hold.
  static constexpr uint32_t kNamed = 6;
  struct Range {
    uint32_t first;
    uint32_t last;
  };
  Range named[kNamed] = {};
  uint32_t ranges = 0;  // every range, named or not
  uint32_t bytes = 0;
  uint32_t last_byte = 0;  // the byte added last: a range past the named ones ends there

  bool empty() const { return bytes == 0; }
  // Adds the byte at `offset`; one next to the last range extends it.
  void AddByte(uint32_t offset);
  void Add(const ChangedRanges& other);
  // "0x100-0x100 (1 byte)", with ", " between ranges and, past the named
  // ones, " and 3 more ranges; 130155 bytes in all".
  std::string Text() const;
};

// The bytes of [0, length) of the window that differ from `copy`.
ChangedRanges FindChangedRanges(MemoryWindow& window, const uint8_t* copy, uint32_t length);

}  // namespace vrx
