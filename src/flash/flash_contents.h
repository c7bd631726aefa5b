// What a flash leaves in the part, byte by byte: the image, then what the
// file holds past it, then what the part itself held past the file's end.
// A part is written whole or in chip-sized steps, so nothing it held may be
// lost because the file did not mention it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/context.h"
#include "core/rom_image.h"

namespace vrx {

struct FlashContents {
  uint32_t image_end = 0;  // the image's header length
  uint32_t file_end = 0;   // end of the file's bytes (image_end when it holds no more)
  uint32_t kept_end = 0;   // end of the part's bytes kept past file_end, erased ones left out
  uint32_t part_end = 0;   // end of the part in the window
};

// Reads the part (`part_size` bytes, as far as the window and the buffers
// reach) into `old`, and completes `intended`, which holds the file's first
// `file_bytes` bytes, with the part's own bytes from the file's end on: from
// then on `intended` is what the part must hold over its whole size.
FlashContents PlanContents(MemoryWindow& window, RomImage& intended, RomImage& old,
                           uint32_t image_length, size_t file_bytes, uint32_t part_size);
// The same when `old` holds the window's first `extent` bytes already.
FlashContents PlanContentsFromCopy(uint32_t extent, RomImage& intended, const RomImage& old,
                                   uint32_t image_length, size_t file_bytes, uint32_t part_size);

// True when the part already holds the image and every byte the file has past it.
bool HoldsFile(const RomImage& intended, const RomImage& old, const FlashContents& contents);

// What the checks below compare with: the part through its window, or a
// copy of the part read after its last write.
struct PartBytes {
  MemoryWindow* window = nullptr;
  const uint8_t* copy = nullptr;
  // Number of leading bytes from `at` equal to `data`.
  uint32_t CountEqual(uint32_t at, const uint8_t* data, uint32_t n) const;
};

// Empty when the bytes past the image (the file's and the kept ones) read
// back as intended; else the verify failure text.
std::string TailError(const PartBytes& part, const RomImage& intended,
                      const FlashContents& contents);

// The success line for the file's bytes past the image; empty when it had none.
std::string FileTailLine(const FlashContents& contents);

// What the part holds after a failed flash, read back from it: the new
// contents, its old ones, or neither.
std::string RomHoldsText(const PartBytes& part, const RomImage& intended, const RomImage& old,
                         const FlashContents& contents);

}  // namespace vrx
