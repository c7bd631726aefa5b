// How many bytes each start-up table takes in an image, its terminator
// included, walked as the table searches walk it: for a picture of the
// image's layout. Tables are image offsets into a 128 KiB buffer.
#pragma once

#include <cstdint>

namespace vrx {

// 0 when the table is absent or runs into the end of the buffer unterminated.
uint32_t RegisterTableExtent(const uint8_t* image, int32_t table);
uint32_t PllBlockExtent(const uint8_t* image, int32_t block);
uint32_t MemoryResetBlockExtent(const uint8_t* image, int32_t block);

}  // namespace vrx
