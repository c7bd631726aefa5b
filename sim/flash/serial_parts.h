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

struct SerialPartModel {
  const char* name;
  uint32_t size;
  uint32_t page_size;
  SerialFamily family;
  uint8_t erase_opcode;          // 0: the part has no chip erase
  uint32_t page_program_us;      // per page program, whatever its length
  uint32_t program_us_per_byte;  // added per byte programmed
  uint64_t erase_us;
};

// Every model, in the order a listing shows them.
std::span<const SerialPartModel> SerialPartModels();

// Null for a name that is not a serial model.
const SerialPartModel* FindSerialPartModel(std::string_view name);

}  // namespace vrx::sim
