#include "image_map.h"

#include <algorithm>
#include <memory>

#include "core/context.h"
#include "core/text.h"
#include "files_only_platform.h"
#include "image/bios_info.h"
#include "image/image_view.h"
#include "image/rom_image.h"
#include "tables/locate_init_tables.h"
#include "tables/table_extent.h"

namespace vrx::cli {
namespace {

constexpr uint32_t kRomHeaderLength = 0x4A;  // through the BIOS header pointer
constexpr uint32_t kPcirPointer = 0x18;
constexpr uint32_t kText50 = 0x50;
constexpr uint32_t kText50Length = 16;
constexpr uint32_t kBiosHeaderLength = 80;  // through the 2nd init block pointer
constexpr uint32_t kIntegrityPointer = 14;
constexpr uint32_t kIntegrityLength = 64;
constexpr uint32_t kPartNumberPointer = 18;
constexpr uint32_t kConfigTextPointer = 20;
constexpr uint32_t kClockTablePointer = 48;
constexpr uint32_t kClockTableLength = 40;  // through the second reference frequency
constexpr uint32_t kTvTablePointer = 50;
constexpr uint32_t kMultimediaPointer = 56;
constexpr uint32_t kMinimumFill = 16;

using State = MapRegion::State;

class MapBuilder {
 public:
  MapBuilder(const uint8_t* image, uint32_t length, ImageMap& map)
      : view_(image, kRomImageSize), length_(length), map_(map) {}

  void Add(const std::string& name, uint32_t offset, uint32_t length) {
    State state = State::kPresent;
    if (offset >= length_ || length == 0 || length > length_ - offset) state = State::kOutside;
    map_.regions.push_back({name, offset, length, state});
  }
  void Absent(const std::string& name) { map_.regions.push_back({name, 0, 0, State::kAbsent}); }

  // A region behind a 16-bit pointer in the BIOS header.
  void Pointed(const std::string& name, uint32_t header, uint32_t pointer, uint32_t length) {
    const uint16_t at = Word(header + pointer);
    if (at == 0) return Absent(name);
    Add(name, at, length);
  }
  void Table(const std::string& name, int32_t at, uint32_t length) {
    if (at == InitTableSet::kAbsent) return Absent(name);
    if (length == 0) return map_.regions.push_back({name, static_cast<uint32_t>(at), 0, State::kOutside});
    Add(name, static_cast<uint32_t>(at), length);
  }
  uint16_t Word(uint32_t at) const {
    uint16_t w = 0;
    view_.Word(at, w);
    return w;
  }
  uint32_t TextLength(uint32_t at) const {
    std::string text;
    if (!view_.Text(at, kRomImageSize, text)) return 0;
    return static_cast<uint32_t>(text.size()) + 1;
  }

 private:
  ImageView view_;
  uint32_t length_;
  ImageMap& map_;
};

// Runs of one byte value (0xFF or 0x00) that no region covers.
void AddFill(const uint8_t* image, ImageMap& map) {
  std::vector<bool> covered(map.image_length, false);
  for (const MapRegion& r : map.regions)
    if (r.state == State::kPresent)
      std::fill(covered.begin() + r.offset, covered.begin() + r.offset + r.length, true);
  for (uint32_t at = 0; at < map.image_length;) {
    const uint8_t b = image[at];
    uint32_t end = at;
    while (end < map.image_length && !covered[end] && image[end] == b) ++end;
    if ((b == 0xFF || b == 0x00) && end - at >= kMinimumFill)
      map.regions.push_back({"unused fill", at, end - at, State::kPresent});
    at = end > at ? end : at + 1;
  }
}

void WalkChain(const std::vector<uint8_t>& file, ImageMap& map) {
  const ImageView view(file.data(), static_cast<uint32_t>(file.size()));
  uint32_t at = 0;
  for (int guard = 0; guard < 16; ++guard) {
    uint16_t pcir = 0, units = 0;
    uint8_t indicator = 0, type = 0;
    if (!view.Word(at + kPcirPointer, pcir) || !view.Word(at + pcir + 0x10, units) ||
        !view.Byte(at + pcir + 0x15, indicator) || units == 0)
      return;
    if (indicator & 0x80) return;  // the last image
    at += units * 512u;
    ChainedImage next;
    next.offset = at;
    uint8_t b0 = 0, b1 = 0;
    if (!view.Byte(at, b0) || !view.Byte(at + 1, b1) || b0 != 0x55 || b1 != 0xAA) return;
    if (view.Word(at + kPcirPointer, pcir) && view.Word(at + pcir + 0x10, units) &&
        view.Byte(at + pcir + 0x14, type)) {
      next.has_pcir = true;
      next.length = units * 512u;
      next.code_type = type;
    }
    map.chain.push_back(next);
    if (!next.has_pcir) return;
  }
}

}  // namespace

std::string CodeTypeName(uint8_t code_type) {
  switch (code_type) {
    case 0: return "legacy x86";
    case 1: return "Open Firmware";
    case 2: return "HP PA RISC";
    case 3: return "EFI";
    default: return Printf("type %u", code_type);
  }
}

bool MapImage(const std::vector<uint8_t>& file, ImageMap& map, std::string& error) {
  std::unique_ptr<RomImage> rom = NewRomImage();
  std::copy_n(file.begin(), std::min<std::size_t>(file.size(), kRomImageSize), rom->bytes);
  const uint8_t* image = rom->bytes;
  if (file.size() < 2 || image[0] != 0x55 || image[1] != 0xAA) {
    error = "not a ROM image: it does not start with 55 AA";
    return false;
  }
  FilesOnlyPlatform platform;
  Context ctx(platform);
  if (ParseBiosInfo(ctx, image, ctx.bios_info) != 0) {
    error = "its headers point outside the image";
    return false;
  }
  map.file_size = static_cast<uint32_t>(file.size());
  map.image_length = std::min<uint32_t>(ctx.bios_info.image_length,
                                        std::min<uint32_t>(map.file_size, kRomImageSize));
  MapBuilder b(image, map.image_length, map);
  const uint32_t pcir = ctx.image_offsets.pcir_offset;
  const uint32_t header = ctx.image_offsets.bios_header_offset;
  b.Add("ROM header", 0, kRomHeaderLength);
  b.Add("PCI data structure", pcir, std::max<uint32_t>(b.Word(pcir + 0x0A), 0x18));
  b.Add("BIOS header", header, kBiosHeaderLength);
  b.Add("text at 0x50", kText50, kText50Length);
  const uint16_t part = b.Word(header + kPartNumberPointer);
  b.Add("part number", part, b.TextLength(part));
  const uint16_t config = b.Word(header + kConfigTextPointer);
  b.Add("chip configuration text", config, b.TextLength(config));
  b.Pointed("clock table", header, kClockTablePointer, kClockTableLength);
  const uint16_t tv = b.Word(header + kTvTablePointer);
  if (tv == 0) b.Absent("TV table");
  else b.Add("TV table", tv, b.Word(tv + 4) & 0xFF);
  const uint16_t mm = b.Word(header + kMultimediaPointer);
  if (mm == 0) b.Absent("multimedia table");
  else b.Add("multimedia table", mm - 1u, 1u + (b.Word(mm - 1u) & 0xFF));

  InitTableSet t;
  char message[1024] = {};
  LocateInitTables(image, t, message);
  b.Table("1st init block", t.first_block, RegisterTableExtent(image, t.first_block));
  b.Table("2nd init block", t.second_block, RegisterTableExtent(image, t.second_block));
  b.Table("3rd register table", t.third_table, RegisterTableExtent(image, t.third_table));
  b.Table("4th register table", t.fourth_table, RegisterTableExtent(image, t.fourth_table));
  b.Table("PLL init block", t.pll_block, PllBlockExtent(image, t.pll_block));
  b.Table("memory reset block", t.memory_reset_block,
          MemoryResetBlockExtent(image, t.memory_reset_block));
  b.Pointed("integrity record", header, kIntegrityPointer, kIntegrityLength);

  AddFill(image, map);
  std::stable_sort(map.regions.begin(), map.regions.end(), [](const MapRegion& a, const MapRegion& c) {
    const bool ap = a.state == State::kPresent, cp = c.state == State::kPresent;
    if (ap != cp) return ap;
    return ap && a.offset < c.offset;
  });
  WalkChain(file, map);
  return true;
}

}  // namespace vrx::cli
