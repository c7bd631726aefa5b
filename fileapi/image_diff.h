// Two image files compared: the fields of their information blocks and of
// their start-up tables that differ (with both values), the structures of
// their maps that moved or whose bytes changed, and the byte ranges that
// differ. `vrxflash diff` and the web page show the same comparison.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "image_map.h"
#include "vrxvbios/vrx_diag.h"

namespace vrx::fileapi {

// A field of the reply, named as vrx_diag.h and the JSON name it
// ("file_info.part_number", "table_values_lo[3]"), with both values as
// JSON literals and as a person reads them (integers in hexadecimal, texts
// quoted and escaped as the terminal shows them, clocks as they are).
struct FieldChange {
  std::string field;
  std::string a;
  std::string b;
  std::string a_shown;
  std::string b_shown;
};

// The fields of one operation's reply. When the operation fails on a file,
// its error stands in for its fields and none are compared.
struct FieldsDiff {
  std::string a_error;  // empty: the operation read the file
  std::string b_error;
  std::vector<FieldChange> changes;
};

// A structure of the map (a named row, not fill or undescribed data) that
// is not the same in both: kLocation when its place, length or state
// differs, kContent when it lies in the same place but its bytes differ,
// kOnlyA / kOnlyB when one file's map has no such row.
struct StructureChange {
  enum class Change { kLocation, kContent, kOnlyA, kOnlyB };
  std::string name;
  Change change = Change::kContent;
  std::optional<MapRegion> a;
  std::optional<MapRegion> b;
};

// Differing bytes over the length both files have: a range runs from a
// differing byte to the last one that follows it with fewer than
// kJoinedGap equal bytes between, so that a changed field reads as one
// range. `differing` counts the bytes in it that differ.
constexpr uint32_t kJoinedGap = 8;
struct ByteRange {
  uint32_t offset = 0;
  uint32_t length = 0;
  uint32_t differing = 0;
};

struct ImageDiff {
  std::size_t a_size = 0;
  std::size_t b_size = 0;
  FieldsDiff information;        // the load and compare operation's file_info
  FieldsDiff tables;             // the table information operation's fields
  std::string a_map_error;       // empty when the file is mapped
  std::string b_map_error;
  std::vector<StructureChange> structures;
  std::vector<ByteRange> ranges;
  uint64_t differing = 0;        // bytes that differ, over the common length

  bool Same() const { return a_size == b_size && differing == 0; }
};

// What one file is, as the operations and the map read it.
struct DiffSide {
  std::span<const uint8_t> bytes;
  int info_status = 0;
  const DiagReply* info = nullptr;
  int tables_status = 0;
  const DiagReply* tables = nullptr;
  const ImageMap* map = nullptr;  // null when the file cannot be mapped
  std::string map_error;
};

ImageDiff CompareImages(const DiffSide& a, const DiffSide& b);

const char* ChangeName(StructureChange::Change change);

}  // namespace vrx::fileapi
