#include "sim/flash/parallel_parts.h"

namespace vrx::sim {
namespace {

using F = ParallelFamily;

// Typical datasheet times, then the maximum ones. Published maxima: the
// SST39SF010A's byte program (20 us) and chip erase (100 ms), the AT49F010's
// byte program (50 us) and erase ("up to 10 s"), the page-write cycle of the
// AT29C010A and W29EE011 (10 ms). Every other maximum is 1.5 times the
// typical time. The AT49F010's typical erase is taken as half its maximum.
//
// Page loads: the AT29C010A takes each byte within 150 us of the one before
// and starts writing 150 us after the last; the W29EE011 allows 200 us and
// starts after 300 us, which also serves the SST29EE010 (not published here).
// Only the W29EE011 is published to erase the bytes a load leaves out.
constexpr ParallelPartModel kParallelParts[] = {
    {"sst39sf010a", 0xBF, 0xB5, 0x20000, F::kByteProgram, 14, 70'000, 0, 0, 20, 100'000, 0,
     0, 0, false},
    {"am29f010", 0x01, 0x20, 0x20000, F::kByteProgram, 15, 1'000'000, 0, 0, 22, 1'500'000, 0,
     0, 0, false},
    {"at49f010", 0x1F, 0x17, 0x20000, F::kByteProgram, 30, 5'000'000, 0, 0, 50, 10'000'000, 0,
     0, 0, false},
    {"at29c010a", 0x1F, 0xD5, 0x20000, F::kPageWrite, 0, 0, 128, 10'000, 0, 0, 10'000, 150, 150,
     false},
    {"w29ee011", 0xDA, 0xC1, 0x20000, F::kPageWrite, 0, 0, 128, 10'000, 0, 0, 10'000, 200, 300,
     true},
    {"sst29ee010", 0xBF, 0x07, 0x20000, F::kPageWrite, 0, 0, 128, 5'000, 0, 0, 7'500, 200, 300,
     false},
};

}  // namespace

std::span<const ParallelPartModel> ParallelPartModels() { return kParallelParts; }

const ParallelPartModel* FindParallelPartModel(std::string_view name) {
  for (const ParallelPartModel& model : kParallelParts) {
    if (name == model.name) return &model;
  }
  return nullptr;
}

}  // namespace vrx::sim
