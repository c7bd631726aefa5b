#include "tables/pll_block.h"

#include "core/init_table_set.h"
#include "image/image_view.h"

namespace vrx {
namespace {

constexpr uint8_t kStepBit = 0x80;
constexpr uint8_t kMaskedBit = 0x40;
constexpr uint8_t kIndexBits = 0x3F;
constexpr int kMaxResetEntries = 1024;

// An index missing here never matches, so one added to a caller's list must be added here too, or
// its count stays 0.
bool IsWatchedPll(uint32_t index) {
  for (uint32_t i : {0x01u, 0x0Au, 0x0Cu, 0x0Du, 0x0Eu, 0x0Fu, 0x10u, 0x11u, 0x12u, 0x15u, 0x25u})
    if (i == index) return true;
  return false;
}

bool InsideImage(int32_t block) {
  return block >= 0 && static_cast<uint32_t>(block) < kRomImageSize;
}

// 0xFFFFFFFF for a lane above 3: nothing of that lane exists to keep apart.
uint32_t KeepMask(uint32_t lane) { return lane > 3 ? 0xFFFFFFFFu : ~(0xFFu << (8 * lane)); }


// `lane` must be 0..3, as a shift by 32 or more is undefined. Value 0x00112233 with lane 1 and
// byte 0x40 gives 0x00114033.
uint32_t SetLane(uint32_t value, int lane, uint8_t byte) {
  if (byte == 0) return value;  // 0: the synthesis leaves this divider alone
  return (value & ~(0xFFu << (8 * lane))) | static_cast<uint32_t>(byte) << (8 * lane);
}

// The clock edit of one plain write: the divider bytes that belong to it,
// when the write still holds the value the edit was computed from.
uint32_t ApplyDividers(const Context& ctx, uint32_t index, uint32_t v,
                       const TableSearchResult& result) {
  const uint8_t* d = ctx.pll_divider_bytes;
  const uint32_t* saved = ctx.bios_info.saved_pll_values;
  // 0x12 and 0x15 are compared with the saved PLL values, the others with the value the search
  // found. 0x12 takes d[2] in both lane 0 and lane 1.
  switch (index) {
    case 0x0A:
      if (v == result.table_value) v = SetLane(SetLane(v, 1, d[1]), 2, d[4]);
      break;
    case 0x0C:
      if (v == result.table_value) v = SetLane(v, 1, d[3]);
      break;
    case 0x0D:
      if (v == result.table_value) v = SetLane(v, 0, d[5]);
      break;
    case 0x0E:
      if (v == result.table_value) v = SetLane(v, 1, d[0]);
      break;
    case 0x12:
      if (v == saved[0x12]) v = SetLane(SetLane(v, 0, d[2]), 1, d[2]);
      break;
    case 0x15:
      if (v == saved[0x15]) v = SetLane(v, 3, d[6]);
      break;
    default:
      break;
  }
  return v;
}

}  // namespace

// The step bit is tested first, so 0xC1 is a one-byte step although its masked bit is set. A 0
// byte would give 5, so callers test for the terminator before asking.
uint32_t PllEntryLength(uint8_t b0) {
  if (b0 & kStepBit) return 1;
  if (b0 & kMaskedBit) return 4;
  return 5;
}

int16_t FindPllValue(const Context& ctx, const uint8_t* image, int32_t block, uint32_t index,
                     TableSearchResult& result) {
  if (!InsideImage(block)) return 0;
  const ImageView view(image, kRomImageSize);
  const bool watched = IsWatchedPll(index);
  int16_t count = 0;
  uint32_t at = static_cast<uint32_t>(block);
  uint8_t b0 = 0;
  // The buffer's end ends an unterminated block like its terminator would.
  while (view.Byte(at, b0) && b0 != 0) {
    const bool match = watched && (b0 & kIndexBits) == index;
    if (b0 & kStepBit) {
      // a delay or wait step carries no value
    } else if (b0 & kMaskedBit) {
      uint8_t lane = 0, and_byte = 0, or_byte = 0;
      if (!view.Byte(at + 1, lane) || !view.Byte(at + 2, and_byte) ||
          !view.Byte(at + 3, or_byte))
        break;
      if (match) {
        result.lane = lane;
        result.and_mask = and_byte;
        result.or_mask = or_byte;
        ++count;
        if (result.and_mask != 0 || result.or_mask != 0) {
          result.combined_value =
              ApplyByteMask(result.combined_value, result.lane,
                            static_cast<uint8_t>(result.and_mask),
                            static_cast<uint8_t>(result.or_mask));
          if (ctx.pll_edit_pass == kPllRegisterEdit) {
            result.new_value =
                MergeChangedBytes(result.merged_value, result.table_value,
                                  result.combined_value, result.lane, result.and_mask);
            result.merged_value = result.new_value;
          }
        }
      }
    } else {
      uint32_t value = 0;
      if (!view.Dword(at + 1, value)) break;
      if (match) {
        result.table_value = value;
        result.combined_value = value;
        ++count;
      }
    }
    at += PllEntryLength(b0);
  }
  result.found_count = count;
  return count;
}

void ReplacePllValue(const Context& ctx, uint8_t* image, int32_t block, uint32_t index,
                     TableSearchResult& result) {
  if (!InsideImage(block) || !IsWatchedPll(index)) return;
  const ImageView view(image, kRomImageSize);
  uint32_t at = static_cast<uint32_t>(block);
  uint8_t b0 = 0;
  while (view.Byte(at, b0) && b0 != 0) {
    const bool match = (b0 & kIndexBits) == index;
    if (b0 & kStepBit) {
      // stepped over
    } else if (b0 & kMaskedBit) {
      uint8_t lane = 0, and_byte = 0, or_byte = 0;
      if (!view.Byte(at + 1, lane) || !view.Byte(at + 2, and_byte) ||
          !view.Byte(at + 3, or_byte))
        return;
      if (match) {
        result.lane = lane;
        result.and_mask = and_byte;
        result.or_mask = or_byte;
      }
    } else {
      uint32_t v = 0;
      if (!view.Dword(at + 1, v)) return;
      if (match) {
        const uint32_t old = v;
        if (ctx.pll_edit_pass == kPllRegisterEdit && result.new_value != v && result.merged_value != 0 &&
            v == result.table_value)
          v = result.new_value;
        if (ctx.pll_edit_pass == kPllClockEdit) v = ApplyDividers(ctx, index, v, result);
        if (v != old)
          for (uint32_t i = 0; i < 4; ++i)
            image[at + 1 + i] = static_cast<uint8_t>(v >> (8 * i));
      }
    }
    at += PllEntryLength(b0);
  }
}

int16_t ReadMemoryResetBlock(const uint8_t* image, int32_t block, TableSearchResult& result) {
  if (!InsideImage(block)) return 2;
  const ImageView view(image, kRomImageSize);
  uint32_t at = static_cast<uint32_t>(block);
  uint8_t c = 0;
  // k moves only when a pair is stored; a wait uses one byte of the block and no slot. The bytes
  // 10 xx xx 0F 20 xx xx FF store masks 0x10 and 0x20 at k = 0 and 1. Slots past the last entry
  // keep their earlier content.
  for (int k = 0; k < kMaxResetEntries && view.Byte(at, c) && c != 0xFF;) {
    if (c == 0x0F) {  // wait for status
      at += 1;
      continue;
    }
    uint16_t mode = 0;
    if (!view.Word(at + 1, mode)) break;
    result.init_complete_masks[k] = c;
    result.mode_register_values[k] = mode;
    ++k;
    at += 3;
  }
  return 0;
}

// Value 0x11223344 with lane 1, and_byte 0x0F and or_byte 0x80 turns 0x33 into 0x03 and then 0x83,
// giving 0x11228344.
uint32_t ApplyByteMask(uint32_t value, uint32_t lane, uint8_t and_byte, uint8_t or_byte) {
  if (lane > 3) return value;
  const uint32_t shift = 8 * lane;
  return (value & ((static_cast<uint32_t>(and_byte) << shift) | KeepMask(lane))) |
         (static_cast<uint32_t>(or_byte) << shift);
}

uint32_t MergeChangedBytes(uint32_t previous, uint32_t value, uint32_t combined, uint32_t lane,
                           uint32_t and_byte) {
  uint32_t d = value - combined;
  if ((d >> 24) == 0xFF) d = ~d;
  uint32_t m = 0xFFFFFFFFu;
  for (uint32_t l = 0; l < 4; ++l)
    if ((d >> (8 * l)) & 0xFF) m &= KeepMask(l);
  // With no difference, the lane the entry names is still taken from `value`: previous 0xAABBCCDD,
  // value 0x11223344 and lane 2 give 0xAA22CCDD. An and_byte of 0 returns `previous` whole.
  if (d == 0 && and_byte != 0) m = KeepMask(lane);
  return (previous & m) | (value & ~m);
}

}  // namespace vrx
