#include "sim/flash/wiring.h"

namespace vrx::sim {
namespace {

// Window data line that carries the part's data pin k.
constexpr int kDataLine[8] = {0, 1, 2, 4, 5, 6, 7, 3};

// Window address line that carries the part's address pin k.
constexpr int kAddressLine[16] = {1, 2, 3, 4, 5, 6, 7, 12, 14, 13, 0, 8, 15, 10, 11, 9};

}  // namespace

Wiring::Wiring(bool swapped) {
  for (uint32_t v = 0; v < 256; ++v) {
    uint8_t to_part = 0;
    uint8_t to_window = 0;
    uint16_t from_low = 0;
    uint16_t from_high = 0;
    for (int pin = 0; pin < 8; ++pin) {
      const int data_line = swapped ? kDataLine[pin] : pin;
      if (v & (1u << data_line)) to_part |= static_cast<uint8_t>(1u << pin);
      if (v & (1u << pin)) to_window |= static_cast<uint8_t>(1u << data_line);
    }
    // v is the window's low address byte for one table and its high byte
    // for the other; each part pin takes the line it is wired to.
    for (int pin = 0; pin < 16; ++pin) {
      const int line = swapped ? kAddressLine[pin] : pin;
      if (line < 8 && (v & (1u << line))) from_low |= static_cast<uint16_t>(1u << pin);
      if (line >= 8 && (v & (1u << (line - 8)))) from_high |= static_cast<uint16_t>(1u << pin);
    }
    // v is the part's low or high address byte: each pin sets its line.
    uint16_t to_low = 0;
    uint16_t to_high = 0;
    for (int pin = 0; pin < 8; ++pin) {
      if (v & (1u << pin)) to_low |= static_cast<uint16_t>(1u << (swapped ? kAddressLine[pin] : pin));
      if (v & (1u << pin))
        to_high |= static_cast<uint16_t>(1u << (swapped ? kAddressLine[pin + 8] : pin + 8));
    }
    window_offset_low_[v] = to_low;
    window_offset_high_[v] = to_high;
    to_part_[v] = to_part;
    to_window_[v] = to_window;
    part_address_low_[v] = from_low;
    part_address_high_[v] = from_high;
  }
}

}  // namespace vrx::sim
