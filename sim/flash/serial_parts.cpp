#include "sim/flash/serial_parts.h"

namespace vrx::sim {
namespace {

// Typical datasheet times. The AT45DB011's 264-byte pages are reached through
// the window as 512 pages of 256 bytes; the spare bytes are not modelled.
constexpr SerialPartModel kSerialParts[] = {
    {"st-m25p10", 0x20000, 128, SerialFamily::kSt, 0xC7, 1400, 0, 1'700'000},
    {"st-m25p05", 0x10000, 128, SerialFamily::kSt, 0xC7, 1500, 0, 3'000'000},
    {"atmel-at25f1024", 0x20000, 256, SerialFamily::kAtmel, 0x62, 0, 20, 4'000'000},
    {"atmel-at45db011", 0x20000, 256, SerialFamily::kGeneric, 0, 7000, 0, 0},
    {"nx25f011b", 0x20000, 256, SerialFamily::kGeneric, 0, 5000, 0, 0},
    {"nexflash", 0x20000, 256, SerialFamily::kGeneric, 0, 5000, 0, 0},
};

}  // namespace

std::span<const SerialPartModel> SerialPartModels() { return kSerialParts; }

const SerialPartModel* FindSerialPartModel(std::string_view name) {
  for (const SerialPartModel& model : kSerialParts) {
    if (name == model.name) return &model;
  }
  return nullptr;
}

}  // namespace vrx::sim
