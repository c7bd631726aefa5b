// The map of an image as JSON: map --json's document, which the web page's
// module gives too.
#pragma once

#include <string>

#include "image_damage.h"
#include "image_map.h"

namespace vrx::cli {

// {"file_size": N, "image_length": N, "image_count": N, "regions":
// [{"name", "offset", "length", "state", "kind", "detail"}...]}; `state` is
// "present", "absent" (its pointer is 0) or "outside" (its pointer leaves
// the image); "detail" only for a later image (its code type).
std::string MapJson(const ImageMap& map);

// map --json's document: "exit" 0, the damage judgement, then MapJson's members.
std::string MapDocument(const ImageMap& map, const ImageDamage& damage);

}  // namespace vrx::cli
