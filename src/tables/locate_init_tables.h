// Finds the start-up tables of a BIOS image: the 1st and 2nd init blocks,
// the third and fourth register tables behind the second, the PLL init
// block, the memory config table and the memory reset block inside it.
#pragma once

#include <cstdint>

#include "core/context.h"
#include "core/init_table_set.h"
#include "core/result.h"

namespace vrx {

constexpr uint8_t kHighestTableRevision = 16;

// Locates the tables of a 128 KiB image buffer into `tables`. On failure
// the text names the table that was not found; the tables not yet located
// are left absent.
Result LocateInitTables(const uint8_t* image, InitTableSet& tables);

// The same into ctx.init_tables.
Result LocateInitTables(Context& ctx, const uint8_t* image);

}  // namespace vrx
