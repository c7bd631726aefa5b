// Names of the thirty register_values of an edit request, after the start-up
// register or PLL register each one feeds. Where two entries feed the same
// register (one for the standard, one for the alternative kind of image),
// the name sets both and the library uses the one of the image's kind.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vrx::fileapi {

constexpr int kRegisterValueCount = 30;

struct RegisterName {
  std::string_view name;  // reg-0x144, pll-0x0a, ...
  int standard;           // index for the standard kind, -1: not edited
  int alternative;        // index for the alternative kind, -1: not edited
};

const std::vector<RegisterName>& RegisterNames();

// The indices a NAME of --register sets: a register name, or a bare index
// 0..29. Empty when the name is unknown. Case does not matter.
std::vector<int> RegisterIndices(std::string_view name);

// The register_values index that the table information reply's slot
// `slot` (0..29) describes.
int IndexOfTableSlot(int slot);
// The other way round: the slot that describes register_values index `index`.
int TableSlotOfIndex(int index);

// True for the register_values indices of the indirect registers 0x10A..0x10F.
bool IsIndirectIndex(int index);

}  // namespace vrx::fileapi
