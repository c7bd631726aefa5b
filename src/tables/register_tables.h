// The register tables of a BIOS image (1st and 2nd init blocks and the two
// register tables behind the second): the value they give a watched
// register, and its replacement. Tables are image offsets into a 128 KiB
// buffer (InitTableSet::kAbsent for none); walks stop at the buffer's end.
#pragma once

#include <cstdint>

#include "core/rom_image.h"

namespace vrx {

// Registers 0x10A..0x10F stand for indirect registers 0x0A..0x0F, written by
// the tables as an index write followed by a write to this data register.
constexpr uint32_t kIndirectDataRegister = 0x1FC;

// Length in bytes of the register-table entry that starts with `header`
// (2 for the terminator). A header with both bits 14 and 15 set is a delay.
uint32_t RegisterEntryLength(uint16_t header);

// Number of table entries that matched `reg` (0 when none or the table is
// absent); the values and masks found land in `result`.
int16_t FindRegisterValue(const uint8_t* image, int32_t table, uint32_t reg,
                          TableSearchResult& result);

// Rewrites the plain writes of `reg` with result.new_value (indirect ones
// only when `indirect_allowed`). 1 when a watched write of `reg` was
// reached, 0 otherwise.
int16_t ReplaceRegisterValue(uint8_t* image, int32_t table, uint32_t reg,
                             const TableSearchResult& result, bool indirect_allowed);

uint32_t ApplyMasks(uint32_t value, uint32_t and_mask, uint32_t or_mask);

// `edited` with one byte lane taken from `table_value`: the highest lane
// whose byte in `and_mask` is not 0xFF. An all-0xFF mask keeps `edited`.
uint32_t KeepMaskedLane(uint32_t edited, uint32_t table_value, uint32_t and_mask);

}  // namespace vrx
