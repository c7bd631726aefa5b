// Operation 0: load an image file into the host's buffer view and tell
// whether the adapter's ROM already holds it.
#include <string>

#include "core/text.h"
#include "flash/rom_compare.h"
#include "image/bios_info.h"
#include "image/file_read.h"
#include "image/short_file.h"
#include "operations/operations.h"

namespace vrx {
namespace {

// The whole file, or its first 128 KiB, read into an erased buffer.
struct LoadedFile {
  std::unique_ptr<RomImage> image;
  uint32_t bytes_read = 0;
};

}  // namespace

int16_t LoadCompareOperation(Context& ctx, void*, const DiagRequest& request, DiagReply& reply) {
  const std::string path(FieldText(request.image_path));
  std::unique_ptr<File> file = ctx.platform->OpenFile(path, FileMode::kRead);
  if (!file) {
    SetText(reply.message, "File open error.");
    return 1;
  }
  LoadedFile loaded;
  loaded.image = NewRomImage();
  if (!loaded.image) {
    file->Close();
    SetText(reply.message, "Memory allocation error.");
    return 1;
  }
  loaded.bytes_read = ReadImageFile(*file, *loaded.image).bytes;
  file->Close();

  const uint8_t* image = loaded.image->bytes;
  if (image[0] != 0x55 || image[1] != 0xAA) {
    SetText(reply.message, Printf("\"%s\" is not a valid ROM image file.", path.c_str()));
    return 1;
  }
  // A cut copy matches any ROM that starts as it does; it is no image.
  const uint32_t length = image[2] * 512u;
  if (EndsBeforeImage(loaded.bytes_read, length)) {
    SetText(reply.message, ShortFileText(path, loaded.bytes_read, length));
    return 1;
  }
  // An earlier image's family flags must not survive into this one.
  ctx.bios_info = BiosInfo{};
  if (!ParseBiosInfo(ctx, image, ctx.bios_info).ok()) {
    SetText(reply.message, "Error in accessing ROM.");
    return 1;
  }
  SetText(reply.file_path, path);
  FillImageInfo(ctx.bios_info, reply.file_info);

  if (RomHolds(ctx, loaded.image->bytes, loaded.bytes_read))
    SetText(reply.message, "ROM contents same as Image File.\nROM image loaded to Buffer InfoBox.");
  else
    AppendText(reply.message, "ROM image loaded to Buffer InfoBox.");
  return 0;
}

}  // namespace vrx
