/*
 * Ties the register names of the command line to positions in two arrays of thirty entries that
 * are ordered differently. RegisterIndices goes from a typed name to request indices through the
 * one table in RegisterNames. IndexOfTableSlot and TableSlotOfIndex convert between request
 * indices and reply slots, and must stay exact inverses of each other.
 */
#include "register_names.h"

#include <cctype>
#include <charconv>

namespace vrx::fileapi {
namespace {

std::string Lower(std::string_view text) {
  std::string out(text);
  // The cast to unsigned char is needed because tolower is undefined for negative char values
  // other than EOF.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

const std::vector<RegisterName>& RegisterNames() {
  // Names must be written in lower case here, since the lookup lowers only the typed one. Each
  // index from 0 to 29 belongs to exactly one name.
  static const std::vector<RegisterName> names = {
      {"reg-0x144", 0, 12},  {"reg-0x140", 2, 2},   {"reg-0x154", 3, 3},
      {"reg-0x178", 4, 10},  {"reg-0x17c", 5, 9},   {"reg-0x180", 6, -1},
      {"reg-0x184", 7, -1},  {"reg-0x18c", 8, 1},   {"reg-0x158", 11, 11},
      {"reg-0x10a", 18, 18}, {"reg-0x10b", 14, 14}, {"reg-0x10c", 15, 15},
      {"reg-0x10d", 16, 16}, {"reg-0x10e", 17, 17}, {"reg-0x10f", 19, 19},
      {"pll-0x01", 29, 29},  {"pll-0x0a", 13, 13},  {"pll-0x0c", 28, 28},
      {"pll-0x0d", 27, 27},  {"pll-0x0e", 25, 25},  {"pll-0x0f", 21, 21},
      {"pll-0x10", 22, 22},  {"pll-0x11", 23, 23},  {"pll-0x12", 20, 20},
      {"pll-0x15", 26, 26},  {"pll-0x25", -1, 24},
  };
  return names;
}

std::vector<int> RegisterIndices(std::string_view name) {
  const std::string wanted = Lower(name);
  for (const RegisterName& r : RegisterNames()) {
    if (r.name != wanted) continue;
    std::vector<int> indices;
    if (r.standard >= 0) indices.push_back(r.standard);
    // An index shared by both kinds is listed once: "reg-0x144" gives 0 and 12, "reg-0x154" gives
    // just 3.
    if (r.alternative >= 0 && r.alternative != r.standard) indices.push_back(r.alternative);
    return indices;
  }
  int index = -1;
  const char* end = wanted.data() + wanted.size();
  const auto [ptr, ec] = std::from_chars(wanted.data(), end, index);
  // The whole text must be a number in range: "7" gives 7, while "7x", "-1" and "30" give nothing.
  if (!wanted.empty() && ec == std::errc() && ptr == end && index >= 0 &&
      index < kRegisterValueCount)
    return {index};
  return {};
}

int IndexOfTableSlot(int slot) {
  // Both records hold the same registers; only PLL 0x0A sits after the six
  // indirect registers in the table reply and before them in the request.
  if (slot >= 13 && slot <= 18) return slot + 1;
  if (slot == 19) return 13;
  return slot;
}

int TableSlotOfIndex(int index) {
  // Undoes IndexOfTableSlot: index 14 is slot 13, index 19 is slot 18, and index 13 is slot 19.
  if (index >= 14 && index <= 19) return index - 1;
  if (index == 13) return 19;
  return index;
}

bool IsIndirectIndex(int index) { return index >= 14 && index <= 19; }

}  // namespace vrx::fileapi
