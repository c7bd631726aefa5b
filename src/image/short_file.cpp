/*
 * Tells a cut image file from a whole one; bytes past the image are accepted.
 */
#include "image/short_file.h"

#include "core/text.h"

namespace vrx {

bool EndsBeforeImage(std::size_t file_bytes, uint32_t image_length) {
  return file_bytes < image_length;
}

std::string ShortFileText(std::string_view path, std::size_t file_bytes, uint32_t image_length) {
  // `path` may lack a terminating NUL, so `%.*s` takes its length too.
  return Printf("\"%.*s\" ends after %u bytes, before the end of its image (%u bytes): the file "
                "is cut short and is not a whole image.",
                static_cast<int>(path.size()), path.data(), static_cast<unsigned>(file_bytes),
                static_cast<unsigned>(image_length));
}

}  // namespace vrx
