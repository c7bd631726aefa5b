// An image map shown as a text table, one row per region in file order, or
// drawn as an SVG picture of the file to scale.
#pragma once

#include <string>

#include "image_map.h"

namespace vrx::fileapi {

// `name` is the file's name as the title shows it (its last component).
std::string MapText(const ImageMap& map, const std::string& name);
std::string MapSvg(const ImageMap& map, const std::string& name);

// "NAME: N bytes, K images", the first line of both.
std::string MapTitle(const ImageMap& map, const std::string& name);

// The last component of a path (after the last '/' or '\').
std::string BaseName(const std::string& path);

}  // namespace vrx::fileapi
