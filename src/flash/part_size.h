// The flash part's real size. The ROM-type strap (serial) or the
// configuration (parallel) names a size, but a board can carry a larger
// part than its strap names; a chip erase clears the whole part, so
// everything it clears must be known before it runs. The serial controller
// has no command that reads a part's signature, so the evidence is the
// ROM window itself: a part smaller than the window repeats in it, and a
// window that does not repeat after the named size shows a larger part.
#pragma once

#include <cstdint>
#include <string>

#include "core/context.h"
#include "core/rom_image.h"

namespace vrx {

// The size the part shows in `window`, reading only: `named` when the
// window repeats after `named` bytes (or `named` is 0 or reaches the
// window's end), else the smallest larger power of two after which it
// repeats, at most the window's extent. A part whose halves are truly
// equal reads as a repeat: it is taken at the named size, which is never
// smaller than what the strap or the configuration promise.
uint32_t PartSizeShown(MemoryWindow& window, uint32_t named);

// The same from `copy`, which holds the window's first `extent` bytes.
uint32_t PartSizeShownIn(const RomImage& copy, uint32_t extent, uint32_t named);

// The serial part's size: the ROM type's, or the larger one the window shows.
uint32_t SerialPartSize(Context& ctx, MemoryWindow& window);

// Half the window's extent when `copy` (the window's first `extent` bytes)
// repeats its lower half in its upper one, else 0. Reading cannot tell such
// a window's part: a part of half the size, or one whose halves are equal.
uint32_t RepeatedHalf(const RomImage& copy, uint32_t extent);

// True when the window at `half` shows the first bytes of `image` that the
// lower half was just written with: a part of `half` bytes, seen again
// through its unconnected address line. An erased upper half reads 0xFF.
bool ShowsAgainAt(MemoryWindow& window, const uint8_t* image, uint32_t half);

// The line a reply adds when the part is not the size `source` names
// ("the ROM type", "the configuration"); empty when the sizes agree.
std::string PartSizeLine(const char* source, uint32_t named, uint32_t real);

}  // namespace vrx
