#include "image/file_read.h"

namespace vrx {

FileRead ReadImageFile(File& file, RomImage& image) {
  FileRead read;
  while (read.bytes < kRomImageSize) {
    const std::size_t n = file.Read(image.bytes + read.bytes, kRomImageSize - read.bytes);
    if (n == 0) break;
    read.bytes += static_cast<uint32_t>(n);
  }
  uint8_t more = 0;
  read.longer = read.bytes == kRomImageSize && file.Read(&more, 1) == 1;
  return read;
}

}  // namespace vrx
