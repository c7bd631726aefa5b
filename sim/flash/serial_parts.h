// The serial flash parts a board can carry, one row per model.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace vrx::sim {

enum class SerialFamily {
  kSt,       // status bit 0 write in progress, bit 1 write enable latch
  kAtmel,    // as kSt, with its own chip-erase opcode
  kGeneric,  // status bit 7 busy, bit 4 write enabled; page writes replace data
};

// One set of busy times: typical, or the datasheet's maximum.
struct SerialTimes {
  uint32_t page_program_us;      // per page program, whatever its length
  uint32_t program_us_per_byte;  // added per byte programmed
  uint64_t erase_us;
};

struct SerialPartModel {
  const char* name;
  uint32_t size;
  uint32_t page_size;
  SerialFamily family;
  uint8_t erase_opcode;     // 0: the part has no chip erase
  uint8_t status_opcode;    // the opcode the part answers with its status byte
  SerialTimes typical;
  SerialTimes maximum;
};

// Every model, in the order a listing shows them.
std::span<const SerialPartModel> SerialPartModels();

// Null for a name that is not a serial model.
const SerialPartModel* FindSerialPartModel(std::string_view name);

}  // namespace vrx::sim
