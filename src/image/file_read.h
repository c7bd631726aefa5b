// Reading an image file into an image buffer.
#pragma once

#include <cstdint>

#include "core/rom_image.h"
#include "platform/platform.h"

namespace vrx {

struct FileRead {
  uint32_t bytes = 0;   // read into the buffer, at most kRomImageSize
  bool longer = false;  // the file goes on past kRomImageSize
};

// Reads `file` into `image` until the file ends or the buffer is full. A
// read may stop before the end of the file; only an empty one ends it, so
// that a file is never taken for shorter than it is. One byte more tells a
// file that fills the buffer from one that is longer than any part.
FileRead ReadImageFile(File& file, RomImage& image);

}  // namespace vrx
