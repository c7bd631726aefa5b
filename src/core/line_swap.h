// Line-swap tables for parallel parts wired with permuted address and data
// lines. Straight mode is the identity.
#pragma once

#include <cstdint>

namespace vrx {

struct LineSwap {
  bool swapped = false;
  uint8_t data_out[256];    // logical data byte -> wired
  uint8_t data_in[256];     // wired data byte -> logical
  uint16_t addr_low[256];   // logical address low byte -> wired address bits
  uint16_t addr_high[256];  // logical address high byte -> wired address bits
};

// Rebuilds the four tables for straight (false) or swapped (true) wiring.
void SetLineSwap(LineSwap& tables, bool swapped);

// Wired form of a 16-bit logical address and of a data byte.
inline uint32_t SwapAddress(const LineSwap& t, uint32_t address) {
  return static_cast<uint32_t>(t.addr_low[address & 0xFF] | t.addr_high[(address >> 8) & 0xFF]) |
         (address & ~0xFFFFu);
}
inline uint8_t SwapDataOut(const LineSwap& t, uint8_t value) { return t.data_out[value]; }
inline uint8_t SwapDataIn(const LineSwap& t, uint8_t value) { return t.data_in[value]; }

}  // namespace vrx
