// Arbitrary text as VRXVBIOS.CFG: the tables stay inside their limits and
// every name stays terminated.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "config/config_reader.h"
#include "fuzz_platform.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Allocated once and reused for every input; the reset below keeps one input's entries from
  // leaking into the next.
  static auto tables = std::make_unique<vrx::ConfigTables>();
  *tables = vrx::ConfigTables{};
  vrx::ReadConfiguration(std::string_view(reinterpret_cast<const char*>(data), size), *tables);
  // Tested before the loops, which trust these counts as array bounds.
  if (tables->asic_count > 32 || tables->rom_count > 256) __builtin_trap();
  // Must hold for any text, even an empty one that sets no repeat at all.
  if (tables->repeat == 0) __builtin_trap();
  for (int i = 0; i < tables->asic_count; ++i) {
    const auto& a = tables->asics[i];
    vrx::fuzz::RequireTerminated(a.name);
    if (a.init_count > 16 || a.end_count > 16 || a.wr_en_count > 8 || a.wr_dis_count > 8)
      __builtin_trap();
  }
  for (int i = 0; i < tables->rom_count; ++i) vrx::fuzz::RequireTerminated(tables->roms[i].name);
  return 0;
}
