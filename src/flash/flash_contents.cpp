#include "flash/flash_contents.h"

#include <algorithm>
#include <cstring>

#include "core/text.h"

namespace vrx {

FlashContents PlanContents(MemoryWindow& window, RomImage& intended, RomImage& old,
                           uint32_t image_length, size_t file_bytes, uint32_t part_size) {
  const uint32_t part_end = std::min({part_size, window.Size(), kRomImageSize});
  old.Erase();
  window.ReadBlock(0, old.bytes, part_end);
  return PlanContentsFromCopy(part_end, intended, old, image_length, file_bytes, part_end);
}

FlashContents PlanContentsFromCopy(uint32_t extent, RomImage& intended, const RomImage& old,
                                   uint32_t image_length, size_t file_bytes, uint32_t part_size) {
  FlashContents c;
  c.part_end = std::min({part_size, extent, kRomImageSize});
  c.image_end = image_length;
  const uint32_t file_end = static_cast<uint32_t>(std::min<size_t>(file_bytes, c.part_end));
  c.file_end = std::max(image_length, file_end);
  c.kept_end = c.file_end;
  if (c.file_end >= c.part_end) return c;
  std::memcpy(intended.bytes + c.file_end, old.bytes + c.file_end, c.part_end - c.file_end);
  c.kept_end = c.part_end;
  while (c.kept_end > c.file_end && intended.bytes[c.kept_end - 1] == 0xFF) --c.kept_end;
  return c;
}

bool HoldsFile(const RomImage& intended, const RomImage& old, const FlashContents& contents) {
  // Stopping at file_end is enough, since PlanContents copied everything after it from `old`.
  return std::memcmp(intended.bytes, old.bytes, contents.file_end) == 0;
}

uint32_t PartBytes::CountEqual(uint32_t at, const uint8_t* data, uint32_t n) const {
  if (window) return window->CountEqual(at, data, n);
  if (std::memcmp(copy + at, data, n) == 0) return n;
  return static_cast<uint32_t>(std::mismatch(copy + at, copy + at + n, data).first - (copy + at));
}

std::string TailError(const PartBytes& part, const RomImage& intended,
                      const FlashContents& contents) {
  const uint32_t from_file = contents.file_end - contents.image_end;
  const uint32_t file_same = part.CountEqual(contents.image_end,
                                               intended.bytes + contents.image_end, from_file);
  if (file_same != from_file)
    return Printf("Verify Error: %d of %d bytes after the image written from the file verified.",
                  static_cast<int>(file_same), static_cast<int>(from_file));
  const uint32_t kept = contents.kept_end - contents.file_end;
  const uint32_t kept_same =
      part.CountEqual(contents.file_end, intended.bytes + contents.file_end, kept);
  if (kept_same != kept)
    return Printf("Verify Error: %d of %d bytes after the image kept.", static_cast<int>(kept_same),
                  static_cast<int>(kept));
  return {};
}

std::string FileTailLine(const FlashContents& contents) {
  if (contents.file_end <= contents.image_end) return {};
  return Printf("%d bytes after the image written from the file and verified.\n",
                static_cast<int>(contents.file_end - contents.image_end));
}

std::string RomHoldsText(const PartBytes& part, const RomImage& intended, const RomImage& old,
                         const FlashContents& contents) {
  const uint32_t end = contents.part_end;
  const uint32_t same_new = part.CountEqual(0, intended.bytes, end);
  if (same_new == end) return "The part holds the new image, verified.";
  if (part.CountEqual(0, old.bytes, end) == end)
    return "The part still holds its old contents, verified.";
  return Printf("The part holds neither the new image nor its old contents (the first %d of %d "
                "bytes read back as the new ones): program it again before the board is "
                "restarted.",
                static_cast<int>(same_new), static_cast<int>(end));
}

}  // namespace vrx
