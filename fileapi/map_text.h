// An image map shown as a text table or drawn as an SVG picture with one
// labelled box per region, top to bottom in image order.
#pragma once

#include <string>

#include "image_map.h"

namespace vrx::cli {

std::string MapText(const ImageMap& map);
std::string MapSvg(const ImageMap& map);

}  // namespace vrx::cli
