#include "flash/part_size.h"

#include <algorithm>
#include <cstring>

#include "core/rom_image.h"
#include "core/text.h"
#include "flash/rom_window.h"

namespace vrx {

namespace {

// True when the window's bytes from `size` on (to `extent`) repeat its
// first ones, as a part of `size` bytes makes them: its address lines
// above the part's size are not connected.
bool RepeatsAfter(MemoryWindow& window, uint32_t size, uint32_t extent, RomImage& low) {
  const uint32_t length = std::min(size, extent - size);
  window.ReadBlock(0, low.bytes, length);
  return window.CountEqual(size, low.bytes, length) == length;
}

}  // namespace

uint32_t PartSizeShownIn(const RomImage& copy, uint32_t extent, uint32_t named) {
  extent = std::min(extent, kRomImageSize);
  if (named == 0 || named >= extent) return named;
  uint32_t size = named;
  while (size < extent) {
    const uint32_t length = std::min(size, extent - size);
    if (std::memcmp(copy.bytes, copy.bytes + size, length) == 0) break;
    size *= 2;
  }
  return std::min(size, extent);
}

uint32_t PartSizeShown(MemoryWindow& window, uint32_t named) {
  const uint32_t extent = std::min(window.Size(), kRomImageSize);
  if (named == 0 || named >= extent) return named;
  std::unique_ptr<RomImage> low = NewRomImage();
  if (!low) return named;  // nothing read, nothing shown
  uint32_t size = named;
  while (size < extent && !RepeatsAfter(window, size, extent, *low)) size *= 2;
  return std::min(size, extent);
}

uint32_t SerialPartSize(Context& ctx, MemoryWindow& window) {
  return PartSizeShown(window, SerialFlashSize(ctx.rom_type));
}

uint32_t RepeatedHalf(const RomImage& copy, uint32_t extent) {
  const uint32_t half = std::min(extent, kRomImageSize) / 2;
  if (half == 0 || std::memcmp(copy.bytes, copy.bytes + half, half) != 0) return 0;
  return half;
}

bool ShowsAgainAt(MemoryWindow& window, const uint8_t* image, uint32_t half) {
  // An image starts with its signature, never with erased bytes.
  constexpr uint32_t kCompared = 256;
  const uint32_t length = std::min(kCompared, half);
  return window.CountEqual(half, image, length) == length;
}

std::string PartSizeLine(const char* source, uint32_t named, uint32_t real) {
  if (named == real) return {};
  return Printf("Flash part size differs from %s: it names %u bytes, the part holds %u.", source,
                static_cast<unsigned>(named), static_cast<unsigned>(real));
}

}  // namespace vrx
