#include "flash/serial_part_table.h"

namespace vrx {
namespace {

using P = SerialProgramming;
using L = LockTestKind;

// Codes 8, 13 and 14 name no serial part, yet a serial routine and lock
// test are kept for them: a restore or check that reaches them through a
// changed reading of the strap does what it always did.
constexpr SerialPartRow kRows[kRomTypeCount] = {
    /* 0 */ {"No ROM", 0, 0, P::kNone, L::kNone, true},
    /* 1 */ {"No ROM", 0, 0, P::kNone, L::kNone, true},
    /* 2 */ {"No ROM", 0, 0, P::kNone, L::kNone, true},
    /* 3 */ {"No ROM", 0, 0, P::kNone, L::kNone, true},
    /* 4 */ {"Parallel", 0, 0, P::kNone, L::kNone, true},
    /* 5 */ {"ATMEL", 0x20000, 128, P::kAtmel, L::kSt, false},
    /* 6 */ {"ST", 0x20000, 128, P::kSt, L::kSt, false},
    /* 7 */ {"NEXFLASH", 0x20000, 256, P::kGeneric, L::kGeneric, false},
    /* 8 */ {"Parallel", 0, 256, P::kGeneric, L::kGeneric, true},
    /* 9 */ {"AT25F1024", 0x20000, 128, P::kAtmel, L::kSt, false},
    /* 10 */ {"AT45DB011", 0x20000, 256, P::kGeneric, L::kGeneric, false},
    /* 11 */ {"ST M25P10", 0x20000, 128, P::kSt, L::kSt, false},
    /* 12 */ {"ST M25P05", 0x10000, 128, P::kSt, L::kSt, false},
    /* 13 */ {"No ROM", 0, 256, P::kGeneric, L::kGeneric, true},
    /* 14 */ {"Parallel", 0, 256, P::kGeneric, L::kGeneric, true},
    /* 15 */ {"ISSI NX25F011B", 0x20000, 256, P::kGeneric, L::kGeneric, false},
};

// Every row with a routine has a page the controller can move (128 or 256
// bytes, the two page commands); a row without one has no lock test either.
constexpr bool RowsConsistent() {
  for (const SerialPartRow& row : kRows) {
    const bool has_routine = row.programming != P::kNone;
    if (has_routine != (row.lock_test != L::kNone)) return false;
    if (has_routine && row.page_size != 128 && row.page_size != kMaxSerialPageSize) return false;
    if (!has_routine && row.page_size != 0) return false;
  }
  return true;
}
static_assert(RowsConsistent());

}  // namespace

const SerialPartRow& SerialPartFor(uint8_t rom_type) { return kRows[rom_type & 0xF]; }

std::span<const SerialPartRow, kRomTypeCount> SerialPartRows() { return kRows; }

}  // namespace vrx
