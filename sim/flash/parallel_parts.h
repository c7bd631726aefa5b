// The parallel JEDEC parts a board can carry, one row per model.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace vrx::sim {

enum class ParallelFamily {
  kByteProgram,  // chip erase, then one byte per program command
  kPageWrite,    // page loads with software data protection, no erase step
};

struct ParallelPartModel {
  const char* name;
  uint8_t manufacturer_id;
  uint8_t device_id;
  uint32_t size;
  ParallelFamily family;
  uint32_t byte_program_us;
  uint64_t chip_erase_us;
  uint32_t page_size;
  uint32_t page_write_us;
  // The datasheet's maximum times for the three above.
  uint32_t max_byte_program_us;
  uint64_t max_chip_erase_us;
  uint32_t max_page_write_us;
  uint32_t load_window_us;       // longest gap between two bytes of one page load
  uint32_t load_idle_us;         // gap after the last byte that starts the write
  bool unloaded_bytes_erased;    // bytes of the page that were not loaded become 0xFF
};

// Every model, in the order a listing shows them.
std::span<const ParallelPartModel> ParallelPartModels();

// Null for a name that is not a parallel model.
const ParallelPartModel* FindParallelPartModel(std::string_view name);

}  // namespace vrx::sim
