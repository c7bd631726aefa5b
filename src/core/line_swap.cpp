#include "core/line_swap.h"

namespace vrx {
namespace {

// Where each logical line lands on a board wired in the permuted order.
constexpr uint8_t kDataBitTarget[8] = {0, 1, 2, 4, 5, 6, 7, 3};
constexpr uint16_t kAddressBitTarget[16] = {0x0002, 0x0004, 0x0008, 0x0010, 0x0020, 0x0040,
                                            0x0080, 0x1000, 0x4000, 0x2000, 0x0001, 0x0100,
                                            0x8000, 0x0400, 0x0800, 0x0200};

uint8_t PermuteData(uint8_t value) {
  uint8_t out = 0;
  for (int k = 0; k < 8; ++k)
    if (value & (1u << k)) out = static_cast<uint8_t>(out | (1u << kDataBitTarget[k]));
  return out;
}

uint16_t PermuteAddressByte(uint8_t value, int first_bit) {
  uint16_t out = 0;
  for (int k = 0; k < 8; ++k)
    if (value & (1u << k)) out = static_cast<uint16_t>(out | kAddressBitTarget[first_bit + k]);
  return out;
}

}  // namespace

void SetLineSwap(LineSwap& t, bool swapped) {
  t.swapped = swapped;
  for (int v = 0; v < 256; ++v) {
    const uint8_t byte = static_cast<uint8_t>(v);
    if (!swapped) {
      t.data_out[v] = byte;
      t.data_in[v] = byte;
      t.addr_low[v] = byte;
      t.addr_high[v] = static_cast<uint16_t>(v << 8);
      continue;
    }
    const uint8_t wired = PermuteData(byte);
    t.data_out[v] = wired;
    t.data_in[wired] = byte;  // the permutation is a bijection, so every slot is filled
    t.addr_low[v] = PermuteAddressByte(byte, 0);
    t.addr_high[v] = PermuteAddressByte(byte, 8);
  }
}

}  // namespace vrx
