// Reading every byte of the flash part, not only the image its header
// announces: what the part holds past the image (a second image of the
// expansion-ROM chain, data the board keeps there) belongs in a backup, or
// restoring the backup cannot bring the part back.
#pragma once

#include <cstdint>
#include <string>

#include "core/context.h"

namespace vrx {

struct WholePartRead {
  uint32_t part_size = 0;  // the part's capacity; 0 when it is not known
  uint32_t saved = 0;      // bytes read: the part, or as far as the window reaches
  const char* part_name = nullptr;  // the part's name; null when it is not known
};

// Learns the part's size (serial: from the board's ROM type; parallel: from
// the flash-part table, by the ID the part answers with; either larger
// when the window shows a larger part, flash/part_size.h) and reads that
// many bytes of `window` into `image`, never past the window's end. The ROM
// must be open and reachable for commands (serial command bit, or the
// entry's write-enable steps). Nothing is read when the size is not known.
WholePartRead ReadWholePart(Context& ctx, MemoryWindow& window, RomImage& image);

// The reply's line for a whole-part read that was saved.
std::string WholePartLine(const WholePartRead& read);

// The failure when the part's size is not known.
extern const char* const kUnknownPartText;
// The failure when the driver refused a request before or while the part
// was read: the size and the bytes came through it, and neither is trusted.
extern const char* const kRefusedPartReadText;

// True when the first `length` bytes of `image` are all erased.
bool AllErased(const RomImage& image, uint32_t length);

}  // namespace vrx
