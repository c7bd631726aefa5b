/*
 * Turns an image map into a plain text table, where MapText puts MapTitle's line and the column
 * headings above one row per region, and Where words the part of a row that depends on the
 * region's state.
 */
#include "map_text.h"

#include "core/text.h"
#include "escape.h"

namespace vrx::fileapi {
namespace {

using State = MapRegion::State;

std::string Where(const MapRegion& r) {
  switch (r.state) {
    case State::kPresent:
      // The detail is set off by two spaces only when there is one, so a row without it has no
      // trailing blanks.
      return Printf("0x%05X  0x%05X", r.offset, r.length) + (r.detail.empty() ? "" : "  " + r.detail);
    case State::kAbsent: return "not in this image";
    case State::kOutside: return Printf("0x%05X  its pointer leaves the image", r.offset);
  }
  return {};
}

}  // namespace

std::string BaseName(const std::string& path) {
  // Both separators count on every platform: "a/b\c.rom" gives "c.rom", and a path that ends in a
  // separator gives an empty name.
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string MapTitle(const ImageMap& map, const std::string& name) {
  return Printf("%s: %u bytes, %d image%s", EscapedText(BaseName(name)).c_str(), map.file_size,
                map.image_count, map.image_count == 1 ? "" : "s");
}

std::string MapText(const ImageMap& map, const std::string& name) {
  std::string out = MapTitle(map, name) +
                    Printf("; the first image is 0x%05X (%u) bytes long\n\n", map.image_length,
                           map.image_length);
  out += Printf("%-26s %-7s  %s\n", "region", "offset", "length");
  for (const MapRegion& r : map.regions)
    out += Printf("%-26s %s\n", r.name.c_str(), Where(r).c_str());
  return out;
}

}  // namespace vrx::fileapi
