#include "sim/flash/parallel_parts.h"

namespace vrx::sim {
namespace {

using F = ParallelFamily;

// Typical datasheet times. The AT49F010's erase is given only as "up to
// 10 s"; half of that is used. The load timing published for the W29EE011
// serves all three page-write parts.
constexpr ParallelPartModel kParallelParts[] = {
    {"sst39sf010a", 0xBF, 0xB5, 0x20000, F::kByteProgram, 14, 70'000, 0, 0, 0, 0, false},
    {"am29f010", 0x01, 0x20, 0x20000, F::kByteProgram, 15, 1'000'000, 0, 0, 0, 0, false},
    {"at49f010", 0x1F, 0x17, 0x20000, F::kByteProgram, 30, 5'000'000, 0, 0, 0, 0, false},
    {"at29c010a", 0x1F, 0xD5, 0x20000, F::kPageWrite, 0, 0, 128, 10'000, 200, 300, false},
    {"w29ee011", 0xDA, 0xC1, 0x20000, F::kPageWrite, 0, 0, 128, 10'000, 200, 300, true},
    {"sst29ee010", 0xBF, 0x07, 0x20000, F::kPageWrite, 0, 0, 128, 5'000, 200, 300, false},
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
