// Builds the start-up tables of a BIOS image from lists of entries, written
// from the table formats (never through the library's walkers), so a test
// can put known writes into an image and compare what the searches report.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "builders/image_builder.h"

namespace vrx::test {

using Bytes = std::vector<uint8_t>;

// --- register tables: init blocks and the tables behind the 2nd ------------
// Header word: bits 0..12 register offset, bit 13 I/O space, bit 14 masked
// write, bit 15 delay; 0x0000 ends the table.
Bytes RegWrite(uint16_t reg, uint32_t value, bool io = false);              // 6 bytes
Bytes RegMaskedWrite(uint16_t reg, uint32_t and_mask, uint32_t or_mask,
                     bool io = false);                                      // 10 bytes
Bytes RegDelay(uint16_t value);                                             // 4 bytes
Bytes RegRawEntry(uint16_t header, const Bytes& tail);  // any header word
// The entries followed by the terminator word.
Bytes RegisterTable(const std::vector<Bytes>& entries);

// --- PLL init block ------------------------------------------------------------
Bytes PllWrite(uint8_t index, uint32_t value);                                  // 5 bytes
Bytes PllMaskedWrite(uint8_t index, uint8_t lane, uint8_t and_byte, uint8_t or_byte);  // 4
Bytes PllStep(uint8_t code);  // 1 delay 150 us, 2 delay 5 ms, 3..5 waits        // 1 byte
// The entries followed by the terminator byte 0x00.
Bytes PllBlock(const std::vector<Bytes>& entries);

// --- memory config table with its memory reset block -----------------------------
Bytes ResetEntry(uint8_t init_complete_mask, uint16_t mode_register_value);  // 3 bytes
Bytes ResetWait();                                                            // 0x0F
// The leading text with its NUL, two bytes the system skips, then the reset
// block: the entries followed by the terminator 0xFF.
Bytes MemoryConfigTable(const std::string& text, const std::vector<Bytes>& entries);
// Offset of the memory reset block inside MemoryConfigTable(text, ...).
inline uint32_t ResetBlockOffset(const std::string& text) {
  return static_cast<uint32_t>(text.size()) + 3;
}

// A table preceded by its revision byte, as it sits in an image: the table
// itself starts at offset 1 of the result.
Bytes WithRevision(uint8_t revision, const Bytes& table);

// --- all start-up tables in one image -----------------------------------------
struct InitTablesLayout {
  uint16_t first_offset = 0x1001;
  uint8_t first_revision = 16;
  Bytes first = RegisterTable({});
  // The 2nd init block, then `behind_second` (the third and fourth register
  // tables) right after it, then the PLL block's revision byte and the block.
  uint16_t second_offset = 0x1201;
  uint8_t second_revision = 16;
  Bytes second = RegisterTable({});
  std::vector<Bytes> behind_second;
  uint8_t pll_revision = 16;
  Bytes pll = PllBlock({});
  uint16_t memory_config_offset = 0x1801;
  uint8_t memory_config_revision = 16;
  // The table's leading text, then the memory reset block's entries.
  std::string memory_config_text = "VRX MEM";
  std::vector<Bytes> reset_entries;
};

// Where PlaceInitTables put each table; -1 for a table not placed.
struct InitTablesAt {
  int32_t first = -1, second = -1, third = -1, fourth = -1, pll = -1;
  int32_t memory_config = -1, memory_reset = -1;
};

// Places the tables with their revision bytes and points the BIOS header's
// words 12, 78, 70 and 72 at them.
InitTablesAt PlaceInitTables(ImageBuilder& image, const InitTablesLayout& layout);

}  // namespace vrx::test
