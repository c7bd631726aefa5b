// An edited copy of an image file, as the save operation writes it and the
// file interface (vrxflash without an adapter, the web page) writes it too:
// the file's first image edited, and every byte the file holds after that
// image kept as the file holds it. A multi-image ROM carries more images
// behind the video BIOS; an edit must not cut them off.
#pragma once

#include <cstdint>
#include <string>

#include "core/context.h"
#include "core/result.h"
#include "core/rom_image.h"

namespace vrx {

struct EditedFile {
  // The bytes to write from the image buffer: the whole file, and never
  // fewer than the first image's header length (a file shorter than its
  // image is completed with erased bytes, as the buffer holds them).
  uint32_t length = 0;
  std::string report;  // the edit's integrity report and clock report
};

// Reads request.source_path into `image` (an erased buffer) and applies the
// request's edits to its first image. On success `edited` is set; on a
// failure `edited` is not to be written.
Result EditImageFile(Context& ctx, const DiagRequest& request, RomImage& image, EditedFile& edited);

}  // namespace vrx
