// The line-swap tables against values worked out by hand from the board
// wiring (data bit k -> bit p(k), p = 0,1,2,4,5,6,7,3; address bits to the
// listed masks).
#include <gtest/gtest.h>

#include "core/line_swap.h"

namespace vrx {
namespace {

TEST(LineSwap, StraightTablesAreTheIdentity) {
  LineSwap t;
  SetLineSwap(t, true);   // a rebuild must not keep anything of the swapped tables
  SetLineSwap(t, false);
  EXPECT_FALSE(t.swapped);
  for (uint32_t v : {0x00u, 0x01u, 0x5Au, 0x90u, 0xFFu}) {
    EXPECT_EQ(SwapDataOut(t, static_cast<uint8_t>(v)), v);
    EXPECT_EQ(SwapDataIn(t, static_cast<uint8_t>(v)), v);
  }
  for (uint32_t a : {0x0000u, 0x0001u, 0x2AAAu, 0x5555u, 0xFFFFu, 0x1ABCDu})
    EXPECT_EQ(SwapAddress(t, a), a);
  EXPECT_EQ(t.addr_high[0x12], 0x1200);
}

TEST(LineSwap, SwappedTablesMoveEachLine) {
  LineSwap t;
  SetLineSwap(t, true);
  EXPECT_TRUE(t.swapped);
  struct { uint8_t logical, wired; } data[] = {
      {0x01, 0x01}, {0x08, 0x10}, {0x10, 0x20}, {0x80, 0x08},
      {0xAA, 0x5A},  // bits 1,3,5,7 -> 1,4,6,3
      {0x55, 0xA5},  // bits 0,2,4,6 -> 0,2,5,7
      {0x90, 0x28}, {0xF0, 0xE8}, {0xA0, 0x48}};
  for (const auto& d : data) {
    EXPECT_EQ(SwapDataOut(t, d.logical), d.wired) << int(d.logical);
    EXPECT_EQ(SwapDataIn(t, d.wired), d.logical) << int(d.wired);
  }
  struct { uint32_t logical, wired; } addresses[] = {
      {0x0000, 0x0000}, {0x0001, 0x0002}, {0x0080, 0x1000}, {0x0400, 0x0001},
      {0x5555, 0xC8AB}, {0x2AAA, 0x3554}, {0xFFFF, 0xFFFF},
      {0x10001, 0x10002}};  // lines above the 64 KiB pass straight
  for (const auto& a : addresses) EXPECT_EQ(SwapAddress(t, a.logical), a.wired) << a.logical;
}

TEST(LineSwap, ReadBackTableUndoesEveryWiredByte) {
  LineSwap t;
  SetLineSwap(t, true);
  bool seen[256] = {};
  for (int v = 0; v < 256; ++v) {
    const uint8_t wired = SwapDataOut(t, static_cast<uint8_t>(v));
    EXPECT_FALSE(seen[wired]) << "two bytes wired alike: " << v;
    seen[wired] = true;
    EXPECT_EQ(SwapDataIn(t, wired), v);
  }
}

}  // namespace
}  // namespace vrx
