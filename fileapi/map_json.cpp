#include "map_json.h"

#include "json.h"

namespace vrx::cli {
namespace {

const char* StateName(MapRegion::State state) {
  switch (state) {
    case MapRegion::State::kPresent: return "present";
    case MapRegion::State::kAbsent: return "absent";
    case MapRegion::State::kOutside: return "outside";
  }
  return "present";
}

std::string Member(const char* key, const std::string& value) {
  return JsonString(key) + ":" + value;
}

}  // namespace

std::string MapJson(const ImageMap& map) {
  std::string out = "{" + Member("file_size", std::to_string(map.file_size)) + "," +
                    Member("image_length", std::to_string(map.image_length)) + "," +
                    Member("image_count", std::to_string(map.image_count)) + ",\"regions\":[";
  for (std::size_t i = 0; i < map.regions.size(); ++i) {
    const MapRegion& r = map.regions[i];
    out += (i ? ",{" : "{") + Member("name", JsonString(r.name)) + "," +
           Member("offset", std::to_string(r.offset)) + "," +
           Member("length", std::to_string(r.length)) + "," +
           Member("state", JsonString(StateName(r.state))) + "," +
           Member("kind", JsonString(KindName(r.kind)));
    if (!r.detail.empty()) out += "," + Member("detail", JsonString(r.detail));
    out += "}";
  }
  return out + "]}";
}

std::string MapDocument(const ImageMap& map, const ImageDamage& damage) {
  return WithMembers("\"exit\":0," + DamageJson(damage), MapJson(map));
}

}  // namespace vrx::cli
