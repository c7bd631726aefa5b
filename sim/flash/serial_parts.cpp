#include "sim/flash/serial_parts.h"

namespace vrx::sim {
namespace {

// Typical datasheet times. The AT45DB011's 264-byte pages are reached through
// the window as 512 pages of 256 bytes; the spare bytes are not modelled.
//
// Maximum times: the M25P10's page program (5 ms) is published; every other
// maximum is 1.5 times the typical time (none is published for it), except
// the AT25F1024's erase, which its datasheet puts well under 5 s: 4.5 s.
//
// Status opcodes: 0x05 for the ST, ATMEL and NexFlash/ISSI parts, 0xD7 (the
// DataFlash status read) for the AT45DB011.
constexpr SerialPartModel kSerialParts[] = {
    {"st-m25p10", 0x20000, 128, SerialFamily::kSt, 0xC7, 0x05,
     {1400, 0, 1'700'000}, {5000, 0, 2'550'000}},
    {"st-m25p05", 0x10000, 128, SerialFamily::kSt, 0xC7, 0x05,
     {1500, 0, 3'000'000}, {2250, 0, 4'500'000}},
    {"atmel-at25f1024", 0x20000, 256, SerialFamily::kAtmel, 0x62, 0x05,
     {0, 20, 4'000'000}, {0, 30, 4'500'000}},
    {"atmel-at45db011", 0x20000, 256, SerialFamily::kGeneric, 0, 0xD7,
     {7000, 0, 0}, {10'500, 0, 0}},
    {"nx25f011b", 0x20000, 256, SerialFamily::kGeneric, 0, 0x05, {5000, 0, 0}, {7500, 0, 0}},
    {"nexflash", 0x20000, 256, SerialFamily::kGeneric, 0, 0x05, {5000, 0, 0}, {7500, 0, 0}},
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
