// The map as a picture: the file as one bar drawn to scale from its first
// byte at the top to its last at the bottom, an address axis beside it,
// one box per row, and a legend of the kinds and their colours. A box tall
// enough holds its label; the others, drawn at least kMinBox high, have
// theirs in a column beside the bar, joined by a line, placed top to bottom
// so that no two overlap.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/text.h"
#include "map_text.h"

namespace vrx::fileapi {
namespace {

using State = MapRegion::State;

constexpr double kTop = 64;          // the bar's first byte
constexpr double kBarHeight = 720;   // the whole file
constexpr double kBarLeft = 110;
constexpr double kBarWidth = 270;
constexpr double kMinBox = 3;        // the height of a box too small to see
constexpr double kLine = 15;         // one label line
constexpr double kCharWidth = 6.7;   // 11 px monospace, with a little room
constexpr double kLabelLeft = kBarLeft + kBarWidth + 40;
constexpr double kSwatch = 10;      // the colour beside a label
constexpr int kAxisTicks = 12;       // at most, besides the file's end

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

const char* Colour(RegionKind kind) {
  switch (kind) {
    case RegionKind::kHeader: return "#8db8f2";
    case RegionKind::kText: return "#9ed99a";
    case RegionKind::kInfoTable: return "#f7c66b";
    case RegionKind::kStartup: return "#c9a7f0";
    case RegionKind::kIntegrity: return "#f29a9a";
    case RegionKind::kFill: return "#ffffff";
    case RegionKind::kUndescribed: return "#d0d0d0";
    case RegionKind::kImage: return "#f2e27a";
  }
  return "#ffffff";
}

constexpr RegionKind kKinds[] = {RegionKind::kHeader,    RegionKind::kText,
                                 RegionKind::kInfoTable, RegionKind::kStartup,
                                 RegionKind::kIntegrity, RegionKind::kFill,
                                 RegionKind::kUndescribed, RegionKind::kImage};

// "0x%05X" in one formatting call, with no allocation of its own.
std::string Hex5(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%05X", value);
  return text;
}

std::string Label(const MapRegion& r) {
  std::string label = Printf("%s  0x%05X  0x%05X", r.name.c_str(), r.offset, r.length);
  if (!r.detail.empty()) label += "  " + r.detail;
  return label;
}

// The label as SVG text: its fields apart by a gap of their own, since a
// browser shows an image's blanks collapsed to one.
std::string LabelMarkup(const MapRegion& r) {
  std::string out = XmlText(r.name);
  const auto field = [&out](const std::string& text) {
    out += " <tspan dx=\"7\">" + XmlText(text) + "</tspan>";
  };
  field(Hex5(r.offset));
  field(Hex5(r.length));
  if (!r.detail.empty()) field(r.detail);
  return out;
}

double TextWidth(const std::string& text) { return kCharWidth * static_cast<double>(text.size()); }

// "%.1f" in one formatting call into a buffer of its own: a picture has a
// dozen numbers a box. (std::to_chars would double the web page's module.)
std::string Num(double v) {
  char text[352];  // the longest double %.1f gives, and its terminator
  std::snprintf(text, sizeof text, "%.1f", v);
  return text;
}

struct Box {
  const MapRegion* region;
  double y, height;
  bool inside;      // the label fits in the box
  double label_y;   // the label's baseline
};

std::vector<Box> LayOut(const ImageMap& map) {
  const double scale = kBarHeight / std::max<uint32_t>(map.file_size, 1);
  std::vector<Box> boxes;
  double next_free = kTop;  // the first baseline a label beside may take
  for (const MapRegion& r : map.regions) {
    if (r.state != State::kPresent) continue;
    Box b{&r, kTop + r.offset * scale, std::max(r.length * scale, kMinBox), false, 0};
    b.inside = b.height >= kLine + 2 && TextWidth(Label(r)) <= kBarWidth - 12;
    if (b.inside) {
      b.label_y = b.y + b.height / 2 + 4;
    } else {
      b.label_y = std::max(b.y + b.height / 2 + 4, next_free + kLine);
      next_free = b.label_y;
    }
    boxes.push_back(b);
  }
  return boxes;
}

std::string Axis(const ImageMap& map) {
  const double scale = kBarHeight / std::max<uint32_t>(map.file_size, 1);
  uint32_t step = 0x10;
  while (map.file_size / step > kAxisTicks) step *= 2;
  const double x = kBarLeft - 8;
  std::string out = Printf("  <g class=\"axis\">\n    <line x1=\"%s\" y1=\"%s\" x2=\"%s\" y2=\"%s\" stroke=\"#444\"/>\n",
                           Num(x).c_str(), Num(kTop).c_str(), Num(x).c_str(),
                           Num(kTop + kBarHeight).c_str());
  const auto tick = [&](uint32_t at) {
    const double y = kTop + at * scale;
    out += Printf("    <line x1=\"%s\" y1=\"%s\" x2=\"%s\" y2=\"%s\" stroke=\"#444\"/>\n",
                  Num(x - 5).c_str(), Num(y).c_str(), Num(x).c_str(), Num(y).c_str());
    out += Printf("    <text x=\"%s\" y=\"%s\" text-anchor=\"end\" font-family=\"monospace\" "
                  "font-size=\"10\">0x%05X</text>\n",
                  Num(x - 8).c_str(), Num(y + 3.5).c_str(), at);
  };
  for (uint32_t at = 0; at < map.file_size; at += step)
    if ((map.file_size - at) * scale >= 12) tick(at);  // clear of the end's label
  tick(map.file_size);
  return out + "  </g>\n";
}

// Appends each part to `out` in turn, with no text in between.
template <typename... Parts>
void Put(std::string& out, const Parts&... parts) {
  (out += ... += parts);
}

// The markup of every box, appended piece by piece: a file of many rows has
// many boxes, and a formatted line each would format each number twice.
void AppendBoxes(const std::vector<Box>& boxes, std::string& out) {
  const auto rect = [&out](double x, double y, double width, double height, RegionKind kind) {
    Put(out, "    <rect x=\"", Num(x), "\" y=\"", Num(y), "\" width=\"", Num(width),
        "\" height=\"", Num(height), "\" fill=\"", Colour(kind),
        "\" stroke=\"#333\" stroke-width=\"0.6\"/>\n");
  };
  for (const Box& b : boxes) {
    const MapRegion& r = *b.region;
    Put(out, "  <g class=\"", r.kind == RegionKind::kImage ? "image" : "region",
        "\" data-kind=\"", KindName(r.kind), "\" data-name=\"", XmlText(r.name),
        "\" data-offset=\"", Hex5(r.offset), "\" data-length=\"", Hex5(r.length), "\">\n");
    rect(kBarLeft, b.y, kBarWidth, b.height, r.kind);
    const double x = b.inside ? kBarLeft + 6 : kLabelLeft + kSwatch + 4;
    // A label beside the bar: a line to its box and a swatch of its colour,
    // since the box itself may be too small to show it.
    if (!b.inside) {
      Put(out, "    <line x1=\"", Num(kBarLeft + kBarWidth), "\" y1=\"", Num(b.y + b.height / 2),
          "\" x2=\"", Num(kLabelLeft - 2), "\" y2=\"", Num(b.label_y - 4),
          "\" stroke=\"#777\" stroke-width=\"0.6\"/>\n");
      rect(kLabelLeft, b.label_y - 9, kSwatch, kSwatch, r.kind);
    }
    Put(out, "    <text x=\"", Num(x), "\" y=\"", Num(b.label_y),
        "\" font-family=\"monospace\" font-size=\"11\">", LabelMarkup(r), "</text>\n  </g>\n");
  }
}

// The kinds with their colours, then the structures that own no byte.
std::string Legend(const ImageMap& map, double x, double& bottom, double& right) {
  std::string out = "  <g class=\"legend\">\n";
  double y = kTop;
  right = x + 180;
  out += Printf("    <text x=\"%s\" y=\"%s\" font-family=\"sans-serif\" font-size=\"12\" "
                "font-weight=\"bold\">kinds</text>\n", Num(x).c_str(), Num(y + 4).c_str());
  for (RegionKind kind : kKinds) {
    y += 18;
    out += Printf("    <rect x=\"%s\" y=\"%s\" width=\"14\" height=\"12\" fill=\"%s\" stroke=\"#333\" "
                  "stroke-width=\"0.6\"/>\n", Num(x).c_str(), Num(y - 6).c_str(), Colour(kind));
    out += Printf("    <text x=\"%s\" y=\"%s\" font-family=\"sans-serif\" font-size=\"12\">%s</text>\n",
                  Num(x + 20).c_str(), Num(y + 4).c_str(), KindName(kind));
  }
  out += "  </g>\n";
  bool heading = false;
  for (const MapRegion& r : map.regions) {
    if (r.state == State::kPresent) continue;
    if (!heading) {
      y += 34;
      out += Printf("  <text x=\"%s\" y=\"%s\" font-family=\"sans-serif\" font-size=\"12\" "
                    "font-weight=\"bold\">not drawn</text>\n", Num(x).c_str(), Num(y).c_str());
      heading = true;
    }
    y += kLine;
    const std::string text =
        r.name + (r.state == State::kAbsent
                      ? ": not in this image"
                      : Printf(": 0x%05X, its pointer leaves the image", r.offset));
    right = std::max(right, x + TextWidth(text));
    out += Printf("  <g class=\"%s\" data-kind=\"%s\" data-name=\"%s\" data-offset=\"%s\" "
                  "data-length=\"\">\n    <text x=\"%s\" y=\"%s\" font-family=\"monospace\" "
                  "font-size=\"11\">%s</text>\n  </g>\n",
                  r.state == State::kAbsent ? "absent" : "outside", KindName(r.kind),
                  XmlText(r.name).c_str(),
                  r.state == State::kAbsent ? "" : Printf("0x%05X", r.offset).c_str(),
                  Num(x).c_str(), Num(y).c_str(), XmlText(text).c_str());
  }
  bottom = y;
  return out;
}

}  // namespace

std::string MapSvg(const ImageMap& map, const std::string& name) {
  const std::vector<Box> boxes = LayOut(map);
  double labels_right = kLabelLeft, bottom = kTop + kBarHeight;
  for (const Box& b : boxes) {
    if (b.inside) continue;
    labels_right = std::max(labels_right, kLabelLeft + kSwatch + 4 + TextWidth(Label(*b.region)));
    bottom = std::max(bottom, b.label_y);
  }
  const double legend_x = labels_right + 30;
  double legend_bottom = 0, legend_right = 0;
  const std::string legend = Legend(map, legend_x, legend_bottom, legend_right);
  bottom = std::max(bottom, legend_bottom);
  const double width = legend_right + 20;
  const double height = bottom + 24;
  const double bytes_per_pixel = std::max<uint32_t>(map.file_size, 1) / kBarHeight;

  std::string svg = Printf(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<svg xmlns=\"http://www.w3.org/2000/svg\" xml:space=\"preserve\" style=\"white-space:pre\" width=\"%.0f\" height=\"%.0f\" "
      "viewBox=\"0 0 %.0f %.0f\">\n"
      "  <rect width=\"100%%\" height=\"100%%\" fill=\"#ffffff\"/>\n"
      "  <text x=\"10\" y=\"24\" font-family=\"sans-serif\" font-size=\"16\" "
      "font-weight=\"bold\">%s</text>\n"
      "  <text x=\"10\" y=\"44\" font-family=\"sans-serif\" font-size=\"11\">to scale, "
      "%.1f bytes a pixel; boxes of small regions are drawn %.0f pixels high</text>\n",
      std::ceil(width), std::ceil(height), std::ceil(width), std::ceil(height),
      XmlText(MapTitle(map, name)).c_str(), bytes_per_pixel, kMinBox);
  // About 600 bytes a box, grown into once.
  svg.reserve(svg.size() + legend.size() + 2048 + boxes.size() * 640);
  svg += Axis(map);
  AppendBoxes(boxes, svg);
  svg += legend;
  svg += "</svg>\n";
  return svg;
}

}  // namespace vrx::fileapi
