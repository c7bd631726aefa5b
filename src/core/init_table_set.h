// Image offsets of the start-up tables located in one image.
#pragma once

#include <cstdint>

namespace vrx {

struct InitTableSet {
  static constexpr int32_t kAbsent = -1;
  int32_t first_block = kAbsent;
  int32_t second_block = kAbsent;
  int32_t third_table = kAbsent;
  int32_t fourth_table = kAbsent;
  int32_t pll_block = kAbsent;
  int32_t memory_config_table = kAbsent;
  int32_t memory_reset_block = kAbsent;
};

}  // namespace vrx
