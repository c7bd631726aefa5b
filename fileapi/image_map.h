// The structure of an image file, found through the library's parser and
// table walkers: every byte of the file belongs to exactly one row, in file
// order (a known structure, a run of fill, a later image of the expansion-ROM
// chain, or data that nothing describes). A structure whose pointer is 0 is
// absent, one whose pointer leaves the image is outside: neither is guessed
// at, and neither owns a byte.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/result.h"

namespace vrx::fileapi {

// What a row is, for the picture's colours and its legend.
enum class RegionKind {
  kHeader,       // ROM header, PCI data structure, BIOS header
  kText,         // the text at 0x50, the part number, the chip configuration text
  kInfoTable,    // clock, TV and multimedia tables
  kStartup,      // init blocks, register tables, PLL, memory config and reset blocks
  kIntegrity,    // the integrity record
  kFill,         // a run of one fill byte that no structure covers
  kUndescribed,  // bytes no structure covers that are not fill
  kImage,        // a later image of the expansion-ROM chain
};

struct MapRegion {
  enum class State { kPresent, kAbsent, kOutside };
  std::string name;
  uint32_t offset = 0;
  uint32_t length = 0;
  State state = State::kPresent;
  RegionKind kind = RegionKind::kUndescribed;
  std::string detail;  // a following image's code type; empty otherwise
};

struct ImageMap {
  uint32_t file_size = 0;
  uint32_t image_length = 0;  // the first image's, as far as the file holds it
  int image_count = 1;        // the first image and those that follow it
  // The present rows first, a partition of [0, file_size) in file order;
  // then the absent and outside ones.
  std::vector<MapRegion> regions;
};

// Fails when the bytes hold no image (no 55AA, or a header the parser
// cannot follow).
Result MapImage(const std::vector<uint8_t>& file, ImageMap& map);

// "legacy x86", "Open Firmware", "HP PA RISC", "EFI" or "type N".
std::string CodeTypeName(uint8_t code_type);

// The kind's name in the picture's legend.
const char* KindName(RegionKind kind);

}  // namespace vrx::fileapi
