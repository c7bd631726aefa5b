// The structure of an image file, region by region in image order, found
// through the library's parser and table walkers. A region whose pointer is
// 0 is absent, one whose pointer leaves the image is outside: neither is
// guessed at.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vrx::cli {

struct MapRegion {
  enum class State { kPresent, kAbsent, kOutside };
  std::string name;
  uint32_t offset = 0;
  uint32_t length = 0;
  State state = State::kPresent;
};

// An image behind the first one in the PCI expansion-ROM chain.
struct ChainedImage {
  uint32_t offset = 0;
  uint32_t length = 0;
  uint8_t code_type = 0;
  bool has_pcir = false;
};

struct ImageMap {
  uint32_t file_size = 0;
  uint32_t image_length = 0;
  std::vector<MapRegion> regions;  // present ones sorted by offset, then the others
  std::vector<ChainedImage> chain;
};

// False with `error` set when the bytes hold no image (no 55AA, or a
// header the parser cannot follow).
bool MapImage(const std::vector<uint8_t>& file, ImageMap& map, std::string& error);

// "legacy x86", "Open Firmware", "HP PA RISC", "EFI" or "type N".
std::string CodeTypeName(uint8_t code_type);

}  // namespace vrx::cli
