// Putting the ROM's contents back after a protection test found the part
// unprotected: the test's complemented bytes landed in the part.
#pragma once

#include <cstdint>

#include "core/context.h"
#include "core/result.h"

namespace vrx {

// Reprograms the first `length` bytes of the part with `saved` (serial: the
// restore routine for ctx.rom_type; parallel: the part's own algorithm, with
// the line-swap tables as they are), writing every page even after one
// fails, and verifies them. Success when the window holds `saved` again,
// else a failure whose text says why not: "ROM contents not restored at 0x100-0x100 (1 byte)"
// naming each range still wrong (and the routine's failure after ": "), or
// "ROM contents not restored: " and the reason when every byte verified but
// the routine failed (write disable) or the part stayed busy. Reports no
// progress.
Result RestoreRomContents(Context& ctx, MemoryWindow& window, const uint8_t* saved,
                          uint32_t length);

}  // namespace vrx
