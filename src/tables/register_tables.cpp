#include "tables/register_tables.h"

#include "core/init_table_set.h"
#include "image/image_view.h"

namespace vrx {
namespace {

constexpr uint16_t kDelayBit = 0x8000;
constexpr uint16_t kMaskedBit = 0x4000;
constexpr uint16_t kOffsetBits = 0x1FFF;

bool IsDirectWatched(uint32_t reg) {
  for (uint32_t r : {0x140u, 0x144u, 0x154u, 0x158u, 0x178u, 0x17Cu, 0x180u, 0x184u, 0x18Cu})
    if (r == reg) return true;
  return false;
}

bool IsIndirectWatched(uint32_t reg) { return reg >= 0x10A && reg <= 0x10F; }

// Follows the walk's memory of the last index write: only an indirect
// register searched for can ever be remembered.
struct IndexMemory {
  uint32_t reg;
  bool remembered = false;
  // Only the low 16 bits are compared: a written value of 0x5500010C matches when `reg` is 0x10C.
  void See(uint32_t value) {
    if ((value & 0xFFFF) == reg) remembered = true;
  }
  bool DataWrite(uint32_t offset) const {
    return offset == kIndirectDataRegister && remembered && IsIndirectWatched(reg);
  }
};

bool InsideImage(int32_t table) {
  return table >= 0 && static_cast<uint32_t>(table) < kRomImageSize;
}

}  // namespace

// The delay bit wins over the masked bit, so 0xC000 is 4 bytes long. The table locator and the
// extent walk step by this length too, so a change here moves where they find the later tables.
uint32_t RegisterEntryLength(uint16_t header) {
  if (header == 0) return 2;
  if (header & kDelayBit) return 4;
  if (header & kMaskedBit) return 10;
  return 6;
}

int16_t FindRegisterValue(const uint8_t* image, int32_t table, uint32_t reg,
                          TableSearchResult& result) {
  if (!InsideImage(table)) return 0;
  const ImageView view(image, kRomImageSize);
  const bool direct_watched = IsDirectWatched(reg);
  IndexMemory index{reg};
  int16_t count = 0;
  uint32_t at = static_cast<uint32_t>(table);
  uint16_t header = 0;
  // The buffer's end ends an unterminated table like its terminator would.
  while (view.Word(at, header) && header != 0) {
    const uint32_t offset = header & kOffsetBits;
    const bool direct = direct_watched && offset == reg;
    if (header & kDelayBit) {
      // nothing to look at
    } else if (header & kMaskedBit) {
      uint32_t and_mask = 0, or_mask = 0;
      if (!view.Dword(at + 2, and_mask) || !view.Dword(at + 6, or_mask)) break;
      // `direct` and `data` cannot both hold, because the two watched sets share no register. A
      // matching masked entry therefore adds 2 to the count, one for each mask.
      if (direct) { result.and_mask = and_mask; ++count; }
      index.See(and_mask);
      const bool data = index.DataWrite(offset);
      if (data) { result.and_mask = and_mask; ++count; }
      if (direct) { result.or_mask = or_mask; ++count; }
      if (data) { result.or_mask = or_mask; ++count; }
    } else {
      uint32_t value = 0;
      if (!view.Dword(at + 2, value)) break;
      if (direct) { result.table_value = value; ++count; }
      index.See(value);
      if (index.DataWrite(offset)) { result.table_value = value; ++count; }
      // The first plain write after any match ends the search; the caller
      // takes the count from the return value.
      if (count != 0) return count;
    }
    at += RegisterEntryLength(header);
  }
  result.found_count = count;
  return count;
}

int16_t ReplaceRegisterValue(uint8_t* image, int32_t table, uint32_t reg,
                             const TableSearchResult& result, bool indirect_allowed) {
  if (!InsideImage(table)) return 0;
  const ImageView view(image, kRomImageSize);
  const bool direct_watched = IsDirectWatched(reg);
  IndexMemory index{reg};
  uint32_t at = static_cast<uint32_t>(table);
  uint16_t header = 0;
  while (view.Word(at, header) && header != 0) {
    // Masked and delay entries are skipped whole, so unlike in the search, an index value in a
    // masked entry is not remembered here.
    if (!(header & (kDelayBit | kMaskedBit))) {
      const uint32_t offset = header & kOffsetBits;
      uint32_t value = 0;
      if (!view.Dword(at + 2, value)) return 0;
      bool found = false;
      bool rewrite = false;
      if (direct_watched && offset == reg) {
        found = true;
        rewrite = value != result.new_value;
      }
      index.See(value);
      if (index.DataWrite(offset)) {
        found = true;
        rewrite = value != result.new_value && indirect_allowed;
      }
      if (rewrite) {
        const uint32_t v = result.new_value;
        for (uint32_t i = 0; i < 4; ++i) image[at + 2 + i] = static_cast<uint8_t>(v >> (8 * i));
      }
      // The first match ends the walk, and 1 is returned even if the value was already right or an
      // indirect rewrite was not allowed. The result does not tell whether the image changed.
      if (found) return 1;
    }
    at += RegisterEntryLength(header);
  }
  return 0;
}

// The OR comes last, so bits in or_mask end up set whatever and_mask holds: 0x12345678 with
// 0xFFFF00FF and 0x0000AB00 gives 0x1234AB78.
uint32_t ApplyMasks(uint32_t value, uint32_t and_mask, uint32_t or_mask) {
  return (value & and_mask) | or_mask;
}

// Edited 0xAABBCCDD, table value 0x11223344 and mask 0xFF00FF00 give 0xAA22CCDD: lane 2 is the
// first one masked from the top, and lane 0 stays edited although it is masked too.
uint32_t KeepMaskedLane(uint32_t edited, uint32_t table_value, uint32_t and_mask) {
  for (int lane = 3; lane >= 0; --lane) {
    const uint32_t lane_bits = 0xFFu << (8 * lane);
    if ((and_mask & lane_bits) != lane_bits)
      return (edited & ~lane_bits) | (table_value & lane_bits);
  }
  return edited;
}

}  // namespace vrx
