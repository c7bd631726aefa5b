// A file that ends before the length its own header gives is a cut copy of
// an image (an interrupted download or copy, a truncated backup), never an
// image: comparing, verifying or flashing only the bytes it holds would pass
// it as whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vrx {

// True when `file_bytes` read from a file stop short of the image length its
// header gives (header byte 2 x 512).
bool EndsBeforeImage(std::size_t file_bytes, uint32_t image_length);

// The failure text for such a file, with both lengths.
std::string ShortFileText(std::string_view path, std::size_t file_bytes, uint32_t image_length);

}  // namespace vrx
