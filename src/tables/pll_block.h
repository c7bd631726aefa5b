// The PLL init block (the clock-generator writes the BIOS makes at start-up)
// and the memory reset block inside the memory config table. Blocks are
// image offsets into a 128 KiB buffer (InitTableSet::kAbsent for none);
// walks stop at the buffer's end.
#pragma once

#include <cstdint>

#include "core/context.h"
#include "core/rom_image.h"

namespace vrx {

// Length in bytes of the PLL init block entry that starts with `b0` (a 0
// byte ends the block).
uint32_t PllEntryLength(uint8_t b0);

// Number of PLL init block entries that matched `index`; a masked write of
// it combines its byte mask into result.combined_value, and in edit pass 1
// (ctx.pll_edit_pass) also merges the change into result.merged_value.
int16_t FindPllValue(const Context& ctx, const uint8_t* image, int32_t block, uint32_t index,
                     TableSearchResult& result);

// Rewrites the plain writes of `index` for image editing: in pass 1 with
// result.new_value, in pass 2 with ctx.pll_divider_bytes.
void ReplacePllValue(const Context& ctx, uint8_t* image, int32_t block, uint32_t index,
                     TableSearchResult& result);

// Collects the init-complete masks and mode register values, at most 1024
// entries. 0 when the block is present, 2 when absent.
int16_t ReadMemoryResetBlock(const uint8_t* image, int32_t block, TableSearchResult& result);

// `value` with byte lane `lane` (0..3) ANDed with `and_byte` and ORed with
// `or_byte`; a lane above 3 leaves `value` unchanged.
uint32_t ApplyByteMask(uint32_t value, uint32_t lane, uint8_t and_byte, uint8_t or_byte);

// Takes from `value` the byte lanes in which it differs from `combined`, the
// others from `previous`.
uint32_t MergeChangedBytes(uint32_t previous, uint32_t value, uint32_t combined, uint32_t lane,
                           uint32_t and_byte);

}  // namespace vrx
