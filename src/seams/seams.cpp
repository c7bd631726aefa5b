#include "seams/seams.h"

namespace vrx {

void MemoryWindow::ReadBlock(uint32_t offset, uint8_t* out, uint32_t length) {
  for (uint32_t i = 0; i < length; ++i) out[i] = Read8(offset + i);
}

uint32_t MemoryWindow::CountEqual(uint32_t offset, const uint8_t* data, uint32_t length) {
  uint32_t n = 0;
  while (n < length && Read8(offset + n) == data[n]) ++n;
  return n;
}

}  // namespace vrx
