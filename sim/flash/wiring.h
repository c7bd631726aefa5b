// The lines between the ROM window and a parallel part. On a swapped board
// address lines 0..15 and data lines 0..7 are crossed, so a host reaches the
// part's command decoder only if it permutes its command cycles the same way;
// a byte written and read back at one window offset round-trips unchanged.
#pragma once

#include <array>
#include <cstdint>

namespace vrx::sim {

class Wiring {
 public:
  explicit Wiring(bool swapped);

  // Window offsets are taken modulo the 128 KiB window; bit 16 is not crossed.
  uint32_t PartAddress(uint32_t window_offset) const {
    return part_address_low_[window_offset & 0xFF] |
           part_address_high_[(window_offset >> 8) & 0xFF] | (window_offset & 0x10000);
  }
  // The inverse of PartAddress.
  uint32_t WindowOffset(uint32_t part_address) const {
    return window_offset_low_[part_address & 0xFF] |
           window_offset_high_[(part_address >> 8) & 0xFF] | (part_address & 0x10000);
  }
  uint8_t ToPart(uint8_t window_value) const { return to_part_[window_value]; }
  uint8_t ToWindow(uint8_t part_value) const { return to_window_[part_value]; }

 private:
  std::array<uint16_t, 256> part_address_low_{};
  std::array<uint16_t, 256> part_address_high_{};
  std::array<uint16_t, 256> window_offset_low_{};
  std::array<uint16_t, 256> window_offset_high_{};
  std::array<uint8_t, 256> to_part_{};
  std::array<uint8_t, 256> to_window_{};
};

}  // namespace vrx::sim
