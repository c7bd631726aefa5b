#include "tables/table_extent.h"

#include "core/rom_image.h"
#include "image/image_view.h"
#include "tables/pll_block.h"
#include "tables/register_tables.h"

namespace vrx {
namespace {

constexpr uint8_t kResetBlockEnd = 0xFF;
constexpr uint8_t kResetWait = 0x0F;

// Steps from `start` by `entry`, which gives the length of the entry at an
// offset (0 for the terminator, of length `end_length`) or false when it
// does not lie inside the buffer.
template <typename Entry>
uint32_t Walk(int32_t start, uint32_t end_length, Entry entry) {
  if (start < 0 || static_cast<uint32_t>(start) >= kRomImageSize) return 0;
  uint32_t at = static_cast<uint32_t>(start);
  for (uint32_t n = 0; entry(at, n); at += n)
    if (n == 0) return at + end_length - static_cast<uint32_t>(start);
  return 0;
}

}  // namespace

uint32_t RegisterTableExtent(const uint8_t* image, int32_t table) {
  const ImageView view(image, kRomImageSize);
  return Walk(table, 2, [&](uint32_t at, uint32_t& n) {
    uint16_t header = 0;
    if (!view.Word(at, header)) return false;
    n = header == 0 ? 0 : RegisterEntryLength(header);
    return true;
  });
}

uint32_t PllBlockExtent(const uint8_t* image, int32_t block) {
  const ImageView view(image, kRomImageSize);
  return Walk(block, 1, [&](uint32_t at, uint32_t& n) {
    uint8_t b0 = 0;
    if (!view.Byte(at, b0)) return false;
    n = b0 == 0 ? 0 : PllEntryLength(b0);
    return true;
  });
}

uint32_t MemoryResetBlockExtent(const uint8_t* image, int32_t block) {
  const ImageView view(image, kRomImageSize);
  return Walk(block, 1, [&](uint32_t at, uint32_t& n) {
    uint8_t c = 0;
    if (!view.Byte(at, c)) return false;
    n = c == kResetBlockEnd ? 0 : c == kResetWait ? 1 : 3;
    return true;
  });
}

}  // namespace vrx
