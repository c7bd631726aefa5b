// ImageView: the one bounds-checked reader through which every offset found
// inside an image is followed. A read outside the buffer fails; it never
// touches memory past the end.
#pragma once

#include <cstdint>
#include <string>

namespace vrx {

class ImageView {
 public:
  ImageView(const uint8_t* data, uint32_t size) : data_(data), size_(size) {}

  uint32_t size() const { return size_; }
  const uint8_t* data() const { return data_; }

  // True when [offset, offset + length) lies inside the buffer.
  bool Contains(uint32_t offset, uint32_t length) const {
    return offset <= size_ && length <= size_ - offset;
  }

  bool Byte(uint32_t offset, uint8_t& out) const;
  bool Word(uint32_t offset, uint16_t& out) const;    // little-endian
  bool Dword(uint32_t offset, uint32_t& out) const;   // little-endian
  // The NUL-terminated text at `offset`, at most `limit` characters; a text
  // that runs into the end of the buffer stops there. False only when
  // `offset` itself lies outside.
  bool Text(uint32_t offset, uint32_t limit, std::string& out) const;

 private:
  const uint8_t* data_;
  uint32_t size_;
};

}  // namespace vrx
