/*
 * Builds the list of regions shown for an image file. MapImage copies the file into an image
 * buffer, parses its headers and has FindStructures record the known structures through a
 * MapBuilder, which settles whether each is present, absent or outside the image. WalkChain adds
 * the images that follow the first one, reading the whole file. PartitionFile then makes the
 * file's rows from the present structures and those images, and the structures that are not
 * present are appended after them.
 */
#include "image_map.h"

#include <algorithm>
#include <memory>

#include "core/context.h"
#include "core/rom_image.h"
#include "core/text.h"
#include "files_only_platform.h"
#include "image/bios_info.h"
#include "image/image_view.h"
#include "map_partition.h"
#include "tables/locate_init_tables.h"
#include "tables/table_extent.h"

namespace vrx::fileapi {
namespace {

constexpr uint32_t kRomHeaderLength = 0x4A;  // through the BIOS header pointer
constexpr uint32_t kPcirPointer = 0x18;
constexpr uint32_t kText50 = 0x50;
constexpr uint32_t kText50Length = 16;
constexpr uint32_t kBiosHeaderLength = 80;  // through the 2nd init block pointer
// This pointer and those below count from the BIOS header, while kPcirPointer and kText50 count
// from the start of the image.
constexpr uint32_t kIntegrityPointer = 14;
constexpr uint32_t kIntegrityLength = 64;
constexpr uint32_t kPartNumberPointer = 18;
constexpr uint32_t kConfigTextPointer = 20;
constexpr uint32_t kClockTablePointer = 48;
constexpr uint32_t kClockTableLength = 40;  // through the second reference frequency
constexpr uint32_t kTvTablePointer = 50;
constexpr uint32_t kMultimediaPointer = 56;

using State = MapRegion::State;

// Reads go through a view of the whole buffer, but length_ decides what counts as inside: a region
// beyond the image's length is recorded as kOutside, not dropped. The map is held by reference and
// must outlive the builder.
class MapBuilder {
 public:
  MapBuilder(const uint8_t* image, uint32_t length, ImageMap& map)
      : view_(image, kRomImageSize), length_(length), map_(map) {}

  void Add(const std::string& name, RegionKind kind, uint32_t offset, uint32_t length) {
    State state = State::kPresent;
    // The offset is tested first so that length_ - offset cannot wrap. With length_ 0x10000, 0x20
    // bytes at 0xFFF0 exceed the 0x10 left and are outside. A zero length, as TextLength gives for
    // text it cannot read, is outside too.
    if (offset >= length_ || length == 0 || length > length_ - offset) state = State::kOutside;
    map_.regions.push_back({name, offset, length, state, kind, {}});
  }
  void Absent(const std::string& name, RegionKind kind) {
    map_.regions.push_back({name, 0, 0, State::kAbsent, kind, {}});
  }

  // A region behind a 16-bit pointer in the BIOS header.
  void Pointed(const std::string& name, RegionKind kind, uint32_t header, uint32_t pointer,
               uint32_t length) {
    const uint16_t at = Word(header + pointer);
    if (at == 0) return Absent(name, kind);
    Add(name, kind, at, length);
  }
  // A start-up table found by the table walkers. `lead` bytes before it
  // belong to it: the revision byte of the tables the BIOS header points at.
  void Table(const std::string& name, int32_t at, uint32_t length, uint32_t lead = 0) {
    if (at == InitTableSet::kAbsent) return Absent(name, RegionKind::kStartup);
    const uint32_t from = static_cast<uint32_t>(at) - lead;
    // A zero extent must be caught before the lead is added, or the revision byte alone could pass
    // Add as a present region. A table at 0x200 with extent 0x30 and lead 1 becomes 0x31 bytes
    // from 0x1FF.
    if (length == 0)
      return map_.regions.push_back({name, from, 0, State::kOutside, RegionKind::kStartup, {}});
    Add(name, RegionKind::kStartup, from, length + lead);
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

// The images behind the first one in the PCI expansion-ROM chain, each to
// the length its PCI data structure gives (cut where the file ends).
void WalkChain(const std::vector<uint8_t>& file, std::vector<MapRegion>& images) {
  const uint32_t size = static_cast<uint32_t>(file.size());
  const ImageView view(file.data(), size);
  uint32_t at = 0;
  // Bounds the walk whatever the file claims. Each step moves forward, because an image of zero
  // units ends it.
  for (int guard = 0; guard < 16; ++guard) {
    uint16_t pcir = 0, units = 0;
    uint8_t indicator = 0, type = 0;
    // The word at 0x10 is the image length in 512-byte units, and bit 7 of the byte at 0x15 marks
    // the last image. The pointer to this structure counts from the start of its own image, hence
    // at + pcir.
    if (!view.Word(at + kPcirPointer, pcir) || !view.Word(at + pcir + 0x10, units) ||
        !view.Byte(at + pcir + 0x15, indicator) || units == 0)
      return;
    if (indicator & 0x80) return;  // the last image
    at += units * 512u;
    uint8_t b0 = 0, b1 = 0;
    if (!view.Byte(at, b0) || !view.Byte(at + 1, b1) || b0 != 0x55 || b1 != 0xAA) return;
    // Until its own data structure is read, the image is taken to run to the end of the file.
    MapRegion next{"following image", at, size - at, State::kPresent, RegionKind::kImage,
                   "no PCI data structure"};
    const bool has_pcir = view.Word(at + kPcirPointer, pcir) &&
                          view.Word(at + pcir + 0x10, units) && view.Byte(at + pcir + 0x14, type);
    if (has_pcir) {
      next.length = std::min(units * 512u, size - at);
      next.detail = CodeTypeName(type);
      if (units * 512u > size - at) next.detail += ", cut: the file ends inside it";
    }
    images.push_back(next);
    if (!has_pcir || next.length == 0) return;
  }
}

void FindStructures(const uint8_t* image, const ImageOffsets& offsets, MapBuilder& b) {
  const uint32_t pcir = offsets.pcir_offset;
  const uint32_t header = offsets.bios_header_offset;
  b.Add("ROM header", RegionKind::kHeader, 0, kRomHeaderLength);
  // The word at 0x0A is the structure's own length; a smaller value is raised to 0x18, which
  // covers the fields WalkChain reads.
  b.Add("PCI data structure", RegionKind::kHeader, pcir,
        std::max<uint32_t>(b.Word(pcir + 0x0A), 0x18));
  b.Add("BIOS header", RegionKind::kHeader, header, kBiosHeaderLength);
  b.Add("text at 0x50", RegionKind::kText, kText50, kText50Length);
  const uint16_t part = b.Word(header + kPartNumberPointer);
  b.Add("part number", RegionKind::kText, part, b.TextLength(part));
  const uint16_t config = b.Word(header + kConfigTextPointer);
  b.Add("chip configuration text", RegionKind::kText, config, b.TextLength(config));
  b.Pointed("clock table", RegionKind::kInfoTable, header, kClockTablePointer, kClockTableLength);
  const uint16_t tv = b.Word(header + kTvTablePointer);
  if (tv == 0) b.Absent("TV table", RegionKind::kInfoTable);
  else b.Add("TV table", RegionKind::kInfoTable, tv, b.Word(tv + 4) & 0xFF);
  // The multimedia table's length is the byte before it.
  const uint16_t mm = b.Word(header + kMultimediaPointer);
  // With mm at 0x300 and a length byte of 0x10 at 0x2FF, the region is 0x11 bytes from 0x2FF.
  if (mm == 0) b.Absent("multimedia table", RegionKind::kInfoTable);
  else b.Add("multimedia table", RegionKind::kInfoTable, mm - 1u, 1u + (b.Word(mm - 1u) & 0xFF));

  InitTableSet t;
  // A table not found is drawn as absent; why it was not found is not shown.
  LocateInitTables(image, t);
  constexpr uint32_t kRevision = 1;
  b.Table("1st init block", t.first_block, RegisterTableExtent(image, t.first_block), kRevision);
  b.Table("2nd init block", t.second_block, RegisterTableExtent(image, t.second_block), kRevision);
  b.Table("3rd register table", t.third_table, RegisterTableExtent(image, t.third_table));
  b.Table("4th register table", t.fourth_table, RegisterTableExtent(image, t.fourth_table));
  b.Table("PLL init block", t.pll_block, PllBlockExtent(image, t.pll_block), kRevision);
  // The memory config table runs from its revision byte to the memory reset
  // block inside it, which follows its text.
  if (t.memory_reset_block != InitTableSet::kAbsent)
    b.Table("memory config table", t.memory_config_table,
            static_cast<uint32_t>(t.memory_reset_block - t.memory_config_table), kRevision);
  else
    b.Absent("memory config table", RegionKind::kStartup);
  // The table above ends where this block begins: config at 0x400 and reset at 0x430 give 0x30
  // bytes plus the revision byte, so 0x31 from 0x3FF.
  b.Table("memory reset block", t.memory_reset_block,
          MemoryResetBlockExtent(image, t.memory_reset_block));
  b.Pointed("integrity record", RegionKind::kIntegrity, header, kIntegrityPointer,
            kIntegrityLength);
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

const char* KindName(RegionKind kind) {
  switch (kind) {
    case RegionKind::kHeader: return "header";
    case RegionKind::kText: return "text";
    case RegionKind::kInfoTable: return "information table";
    case RegionKind::kStartup: return "start-up table";
    case RegionKind::kIntegrity: return "integrity record";
    case RegionKind::kFill: return "unused fill";
    case RegionKind::kUndescribed: return "data not described";
    case RegionKind::kImage: return "following image";
  }
  return "";
}

Result MapImage(const std::vector<uint8_t>& file, ImageMap& map) {
  std::unique_ptr<RomImage> rom = NewRomImage();
  std::copy_n(file.begin(), std::min<std::size_t>(file.size(), kRomImageSize), rom->bytes);
  const uint8_t* image = rom->bytes;
  if (file.size() < 2 || image[0] != 0x55 || image[1] != 0xAA)
    return Result::Failure("not a ROM image: it does not start with 55 AA");
  FilesOnlyPlatform platform;
  Context ctx(platform);
  // Must come before FindStructures, which takes the header offsets this leaves in ctx.
  if (!ParseBiosInfo(ctx, image, ctx.bios_info).ok())
    return Result::Failure("its headers point outside the image");
  // The caller's map is reset only once the headers are accepted, so a failure leaves it as it
  // was.
  map = ImageMap{};
  map.file_size = static_cast<uint32_t>(file.size());
  // The smallest of three limits: a header that gives 65536 bytes in a file of 49152 yields 49152,
  // and structures behind that count as outside.
  map.image_length = std::min<uint32_t>(ctx.bios_info.image_length,
                                        std::min<uint32_t>(map.file_size, kRomImageSize));
  std::vector<MapRegion> found;
  // Collected apart from the caller's map, because only the present rows take part in the
  // partition.
  ImageMap structures;
  MapBuilder b(image, map.image_length, structures);
  FindStructures(image, ctx.image_offsets, b);
  for (MapRegion& r : structures.regions) {
    if (r.state == State::kPresent) found.push_back(r);
  }
  std::vector<MapRegion> images;
  WalkChain(file, images);
  map.image_count = 1 + static_cast<int>(images.size());
  found.insert(found.end(), images.begin(), images.end());
  map.regions = PartitionFile(found, file);
  for (MapRegion& r : structures.regions)
    if (r.state != State::kPresent) map.regions.push_back(r);
  return Result::Success();
}

}  // namespace vrx::fileapi
