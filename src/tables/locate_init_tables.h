// Finds the start-up tables of a BIOS image: the 1st and 2nd init blocks,
// the third and fourth register tables behind the second, the PLL init
// block, the memory config table and the memory reset block inside it.
#pragma once

#include <cstdint>

#include "core/context.h"
#include "core/init_table_set.h"

namespace vrx {

constexpr uint8_t kHighestTableRevision = 16;

// Locates the tables of a 128 KiB image buffer into `tables`. 0 success;
// 1 failure with `message` (1024 bytes) set, the tables not yet located
// left absent.
int16_t LocateInitTables(const uint8_t* image, InitTableSet& tables, char* message);

// The same into ctx.init_tables.
int16_t LocateInitTables(Context& ctx, const uint8_t* image, char* message);

}  // namespace vrx
