// The process-wide record of the adapter's identity and family flags.
#pragma once

#include <array>
#include <cstdint>

namespace vrx {

constexpr int kFlagWords = 651;

// Flags that other subsystems test by name. The identification rules
// (config/identification_rules.cpp) number the remaining leaf and group
// flags after these.
enum AdapterFlag : uint16_t {
  FamilyA = 0, FamilyB, FamilyC, FamilyD, FamilyE, FamilyF, FamilyG, FamilyH,
  FamilyI, FamilyJ, FamilyK, FamilyL, FamilyM, FamilyN, FamilyO,
  FamilyNO,
  VeloxVariant,
  kFirstRuleFlag  // first flag number free for the rule tables
};

struct AdapterInfo {
  uint32_t phys_register_base = 0;
  uint32_t register_aperture = 0;
  uint32_t phys_memory_base = 0;
  uint32_t logical_memory_base = 0;
  uint32_t phys_rom_base = 0;
  uint16_t device_id = 0;
  // Further identification words: always 0 in this system, and every
  // identification rule requires them to be 0.
  uint16_t id_word_1 = 0;
  uint16_t id_word_2 = 0;
  uint16_t revision_nibble = 0;
  std::array<uint16_t, kFlagWords> flags{};

  bool Has(uint16_t flag) const { return flag < kFlagWords && flags[flag] != 0; }
  // At least one of the fifteen supported families.
  bool Supported() const;
  // G, M or NO: the PLL index reset, the mirrored header words, the code adjust.
  bool AdjustedFamily() const { return Has(FamilyG) || Has(FamilyM) || Has(FamilyNO); }
  // B, C, F, G, H, I, J, K, M, N, O: the wide-range PLL and the alternative
  // hardware layout of the table information.
  bool WideRangeFamily() const;
};

}  // namespace vrx
