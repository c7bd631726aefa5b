#include "map_text.h"

#include "core/text.h"

namespace vrx::cli {
namespace {

using State = MapRegion::State;

std::string Where(const MapRegion& r) {
  switch (r.state) {
    case State::kPresent: return Printf("0x%05X  0x%05X", r.offset, r.length);
    case State::kAbsent: return "not in this image";
    case State::kOutside: return Printf("0x%05X  its pointer leaves the image", r.offset);
  }
  return {};
}

}  // namespace

std::string MapText(const ImageMap& map) {
  std::string out = Printf("image length 0x%05X (%u bytes), file %u bytes\n\n", map.image_length,
                           map.image_length, map.file_size);
  out += Printf("%-26s %-7s  %s\n", "region", "offset", "length");
  for (const MapRegion& r : map.regions)
    out += Printf("%-26s %s\n", r.name.c_str(), Where(r).c_str());
  for (const ChainedImage& c : map.chain)
    out += Printf("%-26s 0x%05X  %s\n", "following image", c.offset,
                  c.has_pcir ? Printf("0x%05X  %s", c.length, CodeTypeName(c.code_type).c_str()).c_str()
                             : "no PCI data structure");
  return out;
}

namespace {

std::string XmlText(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace

std::string MapSvg(const ImageMap& map) {
  constexpr int kWidth = 560, kRow = 28, kTop = 40;
  std::string body;
  int y = kTop;
  auto box = [&](const std::string& cls, const std::string& name, const std::string& label,
                 const std::string& offset, const std::string& length, const char* fill) {
    body += Printf("  <g class=\"%s\" data-name=\"%s\" data-offset=\"%s\" data-length=\"%s\">\n",
                   cls.c_str(), XmlText(name).c_str(), offset.c_str(), length.c_str());
    body += Printf("    <rect x=\"10\" y=\"%d\" width=\"%d\" height=\"%d\" fill=\"%s\" stroke=\"#333\"/>\n",
                   y, kWidth, kRow - 4, fill);
    body += Printf("    <text x=\"18\" y=\"%d\" font-family=\"monospace\" font-size=\"13\">%s</text>\n",
                   y + 17, XmlText(label).c_str());
    body += "  </g>\n";
    y += kRow;
  };
  for (const MapRegion& r : map.regions) {
    const bool present = r.state == State::kPresent;
    const std::string offset = r.state == State::kAbsent ? "" : Printf("0x%05X", r.offset);
    const std::string length = present ? Printf("0x%05X", r.length) : "";
    const char* fill = !present ? "#eeeeee" : r.name == "unused fill" ? "#ffffff" : "#cfe3ff";
    box(present ? "region" : r.state == State::kAbsent ? "absent" : "outside", r.name,
        r.name + "  " + Where(r), offset, length, fill);
  }
  for (const ChainedImage& c : map.chain)
    box("image", "following image", Printf("following image  0x%05X  ", c.offset) +
                                        (c.has_pcir ? Printf("0x%05X  %s", c.length,
                                                             CodeTypeName(c.code_type).c_str())
                                                    : std::string("no PCI data structure")),
        Printf("0x%05X", c.offset), c.has_pcir ? Printf("0x%05X", c.length) : "", "#ffe7c7");
  std::string svg = Printf(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\">\n"
      "  <text x=\"10\" y=\"24\" font-family=\"monospace\" font-size=\"15\">image of 0x%05X "
      "bytes</text>\n",
      kWidth + 20, y + 10, map.image_length);
  return svg + body + "</svg>\n";
}

}  // namespace vrx::cli
