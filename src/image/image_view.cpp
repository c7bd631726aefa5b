#include "image/image_view.h"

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

bool ImageView::Text(uint32_t offset, uint32_t limit, std::string& out) const {
  if (offset >= size_) return false;
  out.clear();
  for (uint32_t i = offset; i < size_ && out.size() < limit && data_[i] != 0; ++i)
    out.push_back(static_cast<char>(data_[i]));
  return true;
}

}  // namespace vrx
