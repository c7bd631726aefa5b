#include "image/image_view.h"

#include <cstring>

namespace vrx {

bool ImageView::Byte(uint32_t offset, uint8_t& out) const {
  if (!Contains(offset, 1)) return false;
  out = data_[offset];
  return true;
}

bool ImageView::Word(uint32_t offset, uint16_t& out) const {
  if (!Contains(offset, 2)) return false;
  out = static_cast<uint16_t>(data_[offset] | data_[offset + 1] << 8);
  return true;
}

bool ImageView::Dword(uint32_t offset, uint32_t& out) const {
  if (!Contains(offset, 4)) return false;
  out = static_cast<uint32_t>(data_[offset]) | static_cast<uint32_t>(data_[offset + 1]) << 8 |
        static_cast<uint32_t>(data_[offset + 2]) << 16 |
        static_cast<uint32_t>(data_[offset + 3]) << 24;
  return true;
}

// One scan for the terminator and one copy: callers follow texts to the end
// of a 128 KiB buffer, which a byte-at-a-time loop makes the costliest read
// of an image.
bool ImageView::Text(uint32_t offset, uint32_t limit, std::string& out) const {
  if (offset >= size_) return false;
  const uint32_t span = limit < size_ - offset ? limit : size_ - offset;
  const uint8_t* start = data_ + offset;
  const void* nul = std::memchr(start, 0, span);
  const size_t length = nul ? static_cast<const uint8_t*>(nul) - start : span;
  out.assign(reinterpret_cast<const char*>(start), length);
  return true;
}

}  // namespace vrx
