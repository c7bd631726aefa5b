#include "map_json.h"

#include "json.h"

namespace vrx::fileapi {
namespace {

const char* StateName(MapRegion::State state) {
  switch (state) {
    case MapRegion::State::kPresent: return "present";
    case MapRegion::State::kAbsent: return "absent";
    case MapRegion::State::kOutside: return "outside";
  }
  return "present";
}

void Member(std::string& out, const char* key, const std::string& value) {
  out += JsonString(key);
  out += ':';
  out += value;
}

}  // namespace

std::string MapJson(const ImageMap& map) {
  std::string out = "{";
  Member(out, "file_size", std::to_string(map.file_size));
  out += ',';
  Member(out, "image_length", std::to_string(map.image_length));
  out += ',';
  Member(out, "image_count", std::to_string(map.image_count));
  out += ",\"regions\":[";
  for (std::size_t i = 0; i < map.regions.size(); ++i) {
    const MapRegion& r = map.regions[i];
    out += i ? ",{" : "{";
    Member(out, "name", JsonString(r.name));
    out += ',';
    Member(out, "offset", std::to_string(r.offset));
    out += ',';
    Member(out, "length", std::to_string(r.length));
    out += ',';
    Member(out, "state", JsonString(StateName(r.state)));
    out += ',';
    Member(out, "kind", JsonString(KindName(r.kind)));
    if (!r.detail.empty()) {
      out += ',';
      Member(out, "detail", JsonString(r.detail));
    }
    out += '}';
  }
  return out + "]}";
}

std::string MapDocument(const ImageMap& map, const ImageDamage& damage) {
  return WithMembers("\"exit\":0," + DamageJson(damage), MapJson(map));
}

}  // namespace vrx::fileapi
