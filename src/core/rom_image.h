// The image buffer and the information parsed from an image.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>

namespace vrx {

constexpr uint32_t kRomImageSize = 0x20000;  // 128 KiB

// A 128 KiB image buffer, filled with 0xFF before an image is read into it.
struct RomImage {
  uint8_t bytes[kRomImageSize];
  void Erase() { std::memset(bytes, 0xFF, sizeof bytes); }
};

// Allocates an erased image buffer; null when memory is exhausted.
std::unique_ptr<RomImage> NewRomImage();

// The record that receives the result of a table search.
struct TableSearchResult {
  uint32_t merged_value = 0;
  uint32_t table_value = 0;
  uint32_t combined_value = 0;
  uint32_t new_value = 0;
  uint32_t and_mask = 0;
  uint32_t or_mask = 0;
  uint32_t lane = 0;
  int16_t found_count = 0;
  uint16_t mode_register_values[1024]{};
  uint8_t init_complete_masks[1024]{};
};

constexpr int kChipFamilies = 9;  // families 1..9 of the configuration text

struct BiosInfo {
  char text_50[1024]{};
  char part_number[14]{};
  uint16_t checksum16 = 0;
  uint8_t header_bytes[4]{};
  uint32_t image_length = 0;
  uint16_t pcir_vendor_id = 0;
  uint16_t pcir_device_id = 0;
  uint16_t header_word_28 = 0;
  uint16_t header_word_30 = 0;
  char memory_type[1024]{};
  float memory_clock = 0;
  float engine_clock = 0;
  uint8_t tv_standard = 0;
  char multimedia_bytes[1024]{};
  // Indexed by chip family number 1..9; element 0 is unused.
  uint32_t family_flags[kChipFamilies + 1]{};
  char config_text[1024]{};

  TableSearchResult search;
  // The value the PLL init block writes to each PLL index (0..63), saved by
  // image editing for the clock synthesis and the pass-2 replacement.
  uint32_t saved_pll_values[64]{};

  // Family 3, 4, 5, 6 or 7: the alternative table layout / edit kind.
  bool AlternativeKind() const {
    for (int f = 3; f <= 7; ++f)
      if (family_flags[f]) return true;
    return false;
  }
};

// Image offsets the parser leaves for the table code.
struct ImageOffsets {
  uint32_t pcir_offset = 0;
  uint32_t bios_header_offset = 0;
  uint32_t clock_table_offset = 0;
};

}  // namespace vrx
