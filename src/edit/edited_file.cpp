#include "edit/edited_file.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "core/text.h"
#include "edit/edit_image.h"
#include "image/file_read.h"

namespace vrx {

Result EditImageFile(Context& ctx, const DiagRequest& request, RomImage& image,
                     EditedFile& edited) {
  const std::string path(FieldText(request.source_path));
  std::unique_ptr<File> file = ctx.platform->OpenFile(path, FileMode::kRead);
  if (!file) return Result::Failure("File open error.");
  const FileRead read = ReadImageFile(*file, image);
  file->Close();
  // The buffer holds 128 KiB: what a longer file holds past it would be
  // missing from the copy.
  if (read.longer)
    return Result::Failure(
        Printf("\"%s\" holds more than %u bytes, more than the largest flash part: an edited "
               "copy could not hold all of it. Nothing was saved.",
               path.c_str(), static_cast<unsigned>(kRomImageSize)));

  const uint32_t image_length = image.bytes[2] * 512u;
  std::string report;
  if (Result applied = EditImage(ctx, image.bytes, image_length, request, report); !applied.ok())
    return applied;
  edited.length = std::max(image_length, read.bytes);
  edited.report = std::move(report);
  return Result::Success();
}

}  // namespace vrx
