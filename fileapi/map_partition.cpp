#include "map_partition.h"

#include <algorithm>
#include <set>

#include "core/text.h"

namespace vrx::fileapi {
namespace {

constexpr uint32_t kMinimumFill = 16;
constexpr int kNobody = -1;

uint32_t End(const MapRegion& r) { return r.offset + r.length; }

// The structure that owns [from, to): the shortest that covers it.
int OwnerOf(const std::vector<MapRegion>& structures, uint32_t from, uint32_t to) {
  int owner = kNobody;
  for (int k = 0; k < static_cast<int>(structures.size()); ++k) {
    const MapRegion& s = structures[k];
    if (s.offset > from || End(s) < to) continue;
    // On equal lengths the earlier structure keeps the slice, so the caller's order decides.
    if (owner == kNobody || s.length < structures[owner].length) owner = k;
  }
  return owner;
}

MapRegion Row(std::string name, uint32_t offset, uint32_t length, RegionKind kind) {
  MapRegion r;
  r.name = std::move(name);
  r.offset = offset;
  r.length = length;
  r.kind = kind;
  return r;
}

struct Run {
  uint32_t from, to;  // empty (from == to) when there is none
};

// The first run of at least kMinimumFill bytes of 0x00 or of 0xFF in
// [from, to). One pass over the bytes, in a loop of its own: the fuzz build
// leaves this walk out of its coverage (fuzz/coverage_ignorelist.txt).
Run NextFillRun(const uint8_t* bytes, uint32_t from, uint32_t to) {
  for (uint32_t at = from; at < to;) {
    const uint8_t b = bytes[at];
    uint32_t end = at + 1;
    while (end < to && bytes[end] == b) ++end;
    if ((b == 0xFF || b == 0x00) && end - at >= kMinimumFill) return {at, end};
    at = end;
  }
  return {to, to};
}

// Bytes [from, to) that no structure covers: fill runs and the data
// between them.
void AddUncovered(const std::vector<uint8_t>& file, uint32_t from, uint32_t to,
                  std::vector<MapRegion>& rows) {
  for (uint32_t at = from; at < to;) {
    const Run fill = NextFillRun(file.data(), at, to);
    if (fill.from > at)
      rows.push_back(Row("data not described", at, fill.from - at, RegionKind::kUndescribed));
    if (fill.to > fill.from)
      rows.push_back(Row(Printf("unused fill (0x%02X)", file[fill.from]), fill.from,
                         fill.to - fill.from, RegionKind::kFill));
    at = fill.to;
  }
}

}  // namespace

std::vector<MapRegion> PartitionFile(const std::vector<MapRegion>& structures,
                                     const std::vector<uint8_t>& file) {
  const uint32_t size = static_cast<uint32_t>(file.size());
  std::set<uint32_t> cuts = {0, size};
  for (const MapRegion& s : structures) {
    cuts.insert(std::min(s.offset, size));
    cuts.insert(std::min(End(s), size));
  }
  std::vector<MapRegion> rows;
  std::vector<bool> shown(structures.size(), false);
  int last_owner = kNobody;
  uint32_t uncovered_from = 0;
  bool in_uncovered = false;
  // With A at 0x100 to 0x200 and B inside it at 0x140 to 0x160, the rows for that range are A
  // (0x40 bytes), B (0x20) and A continued (0xA0). An empty file has the single cut 0 and gives no
  // rows.
  for (auto it = cuts.begin(); std::next(it) != cuts.end(); ++it) {
    const uint32_t from = *it, to = *std::next(it);
    const int owner = OwnerOf(structures, from, to);
    if (owner == kNobody) {
      if (!in_uncovered) uncovered_from = from;
      in_uncovered = true;
      last_owner = kNobody;
      continue;
    }
    if (in_uncovered) AddUncovered(file, uncovered_from, from, rows);
    in_uncovered = false;
    if (owner == last_owner) {
      // rows.back() is this owner's row, because an uncovered stretch in between resets
      // last_owner.
      rows.back().length += to - from;
      continue;
    }
    MapRegion row = structures[owner];
    row.offset = from;
    row.length = to - from;
    if (shown[owner]) row.name += " (continued)";
    shown[owner] = true;
    rows.push_back(row);
    last_owner = owner;
  }
  if (in_uncovered) AddUncovered(file, uncovered_from, size, rows);
  return rows;
}

}  // namespace vrx::fileapi
