// The map of an image as JSON, for map --json.
#pragma once

#include <string>

#include "file_api.h"
#include "image_map.h"

namespace vrx::cli {

// {"file_size": N, "image_length": N, "regions": [{"name", "offset",
// "length", "state"}...], "chain": [{"offset", "length", "code_type",
// "code_type_name", "has_pcir"}...]}; `state` is "present", "absent" (its
// pointer is 0) or "outside" (its pointer leaves the image).
std::string MapJson(const ImageMap& map);

}  // namespace vrx::cli
