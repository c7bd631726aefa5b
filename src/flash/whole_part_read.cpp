#include "flash/whole_part_read.h"

#include <algorithm>

#include "core/text.h"
#include "flash/part_size.h"
#include "flash/rom_window.h"

namespace vrx {

WholePartRead ReadWholePart(Context& ctx, MemoryWindow& window, RomImage& image) {
  WholePartRead read;
  if (ctx.is_parallel) {
    // The ID read leaves the line-swap tables as the part answered; reading
    // the array needs none, and the caller's wiring is put back.
    const LineSwap wiring = ctx.line_swap;
    const uint16_t id = IdentifyParallelPart(ctx, window, read.part_size);
    ctx.line_swap = wiring;
    read.part_size = PartSizeShown(window, read.part_size);
    if (read.part_size != 0) read.part_name = FlashRomName(ctx, id);
  } else {
    read.part_size = SerialPartSize(ctx, window);
    if (read.part_size != 0) read.part_name = FlashTypeName(ctx.rom_type);
  }
  if (read.part_size == 0) return read;
  read.saved = std::min({read.part_size, window.Size(), kRomImageSize});
  window.ReadBlock(0, image.bytes, read.saved);
  return read;
}

std::string WholePartLine(const WholePartRead& read) {
  if (read.saved == read.part_size)
    return Printf("Whole flash part saved: %u bytes.\n", static_cast<unsigned>(read.saved));
  // The file is what a user keeps as a backup: say what it lacks.
  return Printf("Flash part saved as far as the ROM window reaches: %u of %u bytes. The adapter "
                "shows no more of the part than that, so the file is not a backup of the whole "
                "part: the part's last %u bytes are not in it.\n",
                static_cast<unsigned>(read.saved), static_cast<unsigned>(read.part_size),
                static_cast<unsigned>(read.part_size - read.saved));
}

const char* const kUnknownPartText =
    "Flash type unknown: the flash part is not in \"VRXVBIOS.CFG\", so its size is not known. "
    "Nothing was saved.";

const char* const kRefusedPartReadText =
    "The access driver refused requests while the flash part was being read: its size and "
    "contents read through it cannot be trusted. Nothing was saved.";

bool AllErased(const RomImage& image, uint32_t length) {
  return std::all_of(image.bytes, image.bytes + length, [](uint8_t b) { return b == 0xFF; });
}

}  // namespace vrx
