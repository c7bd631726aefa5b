/*
 * Compares two files that were already read and mapped, in four ways: information fields, table
 * fields, map structures and raw bytes. The operation replies are flattened into lists of named
 * fields in a fixed order, so that two lists can be compared index by index. Structures are
 * matched by name instead, since either map may have rows the other lacks. Where an operation or a
 * map failed on one side, its error is kept and that part lists no changes, while the byte
 * comparison runs regardless.
 */
#include "image_diff.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <type_traits>

#include "core/text.h"
#include "escape.h"
#include "json.h"

namespace vrx::fileapi {
namespace {

// Two fields are equal when their literals are; the shown text is only carried along for display.
struct Field {
  std::string name;
  std::string literal;  // as JSON gives it
  std::string shown;    // as a person reads it
};

// Register values, IDs and counts read in hexadecimal, as the other
// commands show them.
Field Integer(std::string name, long long value) {
  // %llX would print a negative number as its 64-bit two's complement, so those stay decimal: 31
  // is shown as 0x1F, -1 as -1.
  return {std::move(name), std::to_string(value),
          value < 0 ? std::to_string(value) : Printf("0x%llX", value)};
}
using Fields = std::vector<Field>;

std::string FloatLiteral(float value) {
  // JSON has no infinity or NaN, so null stands for them. Nine significant digits are enough to
  // tell any two different floats apart.
  char text[32] = "null";
  if (std::isfinite(value)) std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
  return text;
}

void AddText(Fields& fields, std::string name, const char* field, std::size_t size) {
  const std::string_view text = FieldText(field, size);
  fields.push_back({std::move(name), JsonString(text), "\"" + EscapedText(text) + "\""});
}

// The reply is packed: each element is copied out before it is read.
template <typename T>
void AddNumbers(Fields& fields, const std::string& name, const void* at, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    T value;
    std::memcpy(&value, static_cast<const uint8_t*>(at) + i * sizeof(T), sizeof value);
    fields.push_back(Integer(name + "[" + std::to_string(i) + "]", static_cast<long long>(value)));
  }
}

// remove_all_extents_t strips every dimension, so an array of arrays is walked flat: element
// [1][2] of a [2][4] member is named [6].
#define VRX_FIELD_ARRAY(fields, record, member)                                        \
  AddNumbers<std::remove_all_extents_t<decltype(record.member)>>(                      \
      fields, #member, &record.member,                                                 \
      sizeof(record.member) / sizeof(std::remove_all_extents_t<decltype(record.member)>))

#define VRX_FIELD_NUMBER(fields, prefix, record, member) \
  fields.push_back(Integer(prefix #member, static_cast<long long>(record.member)))

#define VRX_FIELD_TEXT(fields, prefix, record, member) \
  AddText(fields, prefix #member, record.member, sizeof record.member)

Fields InformationFields(const DiagImageInfo& info) {
  Fields f;
  VRX_FIELD_TEXT(f, "file_info.", info, text_50);
  VRX_FIELD_NUMBER(f, "file_info.", info, checksum16);
  VRX_FIELD_TEXT(f, "file_info.", info, part_number);
  Fields bytes;
  VRX_FIELD_ARRAY(bytes, info, header_bytes);
  // VRX_FIELD_ARRAY takes no prefix, so these fields pass through a list of their own to get one.
  for (Field& b : bytes) f.push_back({"file_info." + b.name, b.literal, b.shown});
  VRX_FIELD_NUMBER(f, "file_info.", info, image_length);
  VRX_FIELD_NUMBER(f, "file_info.", info, pcir_vendor_id);
  VRX_FIELD_NUMBER(f, "file_info.", info, pcir_device_id);
  VRX_FIELD_NUMBER(f, "file_info.", info, header_word_28);
  VRX_FIELD_NUMBER(f, "file_info.", info, header_word_30);
  VRX_FIELD_TEXT(f, "file_info.", info, memory_type);
  // Clocks in 10 kHz units, as they are.
  f.push_back({"file_info.memory_clock", FloatLiteral(info.memory_clock), FloatLiteral(info.memory_clock)});
  f.push_back({"file_info.engine_clock", FloatLiteral(info.engine_clock), FloatLiteral(info.engine_clock)});
  return f;
}

// What the table information operation reads from a file; the hardware
// values are the adapter's, never the file's.
Fields TableFields(const DiagReply& r) {
  Fields f;
  VRX_FIELD_ARRAY(f, r, table_values_lo);
  VRX_FIELD_ARRAY(f, r, table_and_masks_lo);
  VRX_FIELD_ARRAY(f, r, table_or_masks_lo);
  VRX_FIELD_ARRAY(f, r, table_values_hi);
  VRX_FIELD_ARRAY(f, r, table_and_masks_hi);
  VRX_FIELD_ARRAY(f, r, table_or_masks_hi);
  VRX_FIELD_NUMBER(f, "", r, tv_table_present);
  VRX_FIELD_TEXT(f, "", r, tv_table_bytes);
  VRX_FIELD_TEXT(f, "", r, tv_out_chip);
  VRX_FIELD_TEXT(f, "", r, tv_standards_supported);
  VRX_FIELD_TEXT(f, "", r, tv_standard_default);
  VRX_FIELD_NUMBER(f, "", r, multimedia_table_present);
  VRX_FIELD_TEXT(f, "", r, multimedia_bytes);
  VRX_FIELD_TEXT(f, "", r, chip_config_text);
  VRX_FIELD_ARRAY(f, r, table_counts);
  VRX_FIELD_ARRAY(f, r, mode_register_values);
  VRX_FIELD_ARRAY(f, r, init_complete_masks);
  return f;
}

// The reply's message is the error of a failed operation.
std::string ErrorOf(int status, const DiagReply* reply) {
  // A null reply is an error even with status 0, so that CompareFields returns before it would
  // dereference one. A failed operation without a message still gets a word, because an empty
  // string means success to the caller.
  if (reply == nullptr) return "not read";
  if (status == 0) return {};
  const std::string_view message = FieldText(reply->message);
  return message.empty() ? std::string("failed") : std::string(message);
}

FieldsDiff CompareFields(int a_status, const DiagReply* a, int b_status, const DiagReply* b,
                         Fields (*fields_of)(const DiagReply&)) {
  FieldsDiff diff;
  diff.a_error = ErrorOf(a_status, a);
  diff.b_error = ErrorOf(b_status, b);
  if (!diff.a_error.empty() || !diff.b_error.empty()) return diff;
  const Fields fa = fields_of(*a);
  const Fields fb = fields_of(*b);
  // Both lists have the same length and order, because fields_of adds its fields without
  // conditions. A field added only for some replies would shift the pairs.
  for (std::size_t i = 0; i < fa.size(); ++i)
    if (fa[i].literal != fb[i].literal)
      diff.changes.push_back({fa[i].name, fa[i].literal, fb[i].literal, fa[i].shown, fb[i].shown});
  return diff;
}

Fields InformationOf(const DiagReply& r) { return InformationFields(r.file_info); }

bool Named(const MapRegion& r) {
  return r.kind != RegionKind::kFill && r.kind != RegionKind::kUndescribed;
}

// The named rows of a map by name; a name met again (a structure split by
// one nested in it) keeps its count.
std::vector<std::pair<std::string, MapRegion>> NamedRows(const ImageMap& map) {
  std::vector<std::pair<std::string, MapRegion>> rows;
  std::map<std::string, int> seen;
  for (const MapRegion& r : map.regions) {
    if (!Named(r)) continue;
    // The first row keeps its plain name and later ones count up: "BIOS header", "BIOS header #2",
    // "BIOS header #3".
    const int n = seen[r.name]++;
    rows.emplace_back(n == 0 ? r.name : r.name + " #" + std::to_string(n + 1), r);
  }
  return rows;
}

bool SamePlace(const MapRegion& a, const MapRegion& b) {
  return a.state == b.state && a.offset == b.offset && a.length == b.length;
}

bool SameBytes(std::span<const uint8_t> a, std::span<const uint8_t> b, const MapRegion& r) {
  // A row that is not present has no bytes to compare. CompareStructures calls this only after
  // SamePlace, so the state, offset and length of one row speak for both.
  if (r.state != MapRegion::State::kPresent) return true;
  const auto span_of = [&](std::span<const uint8_t> bytes) {
    // Offset and length are cut to the buffer, because a subspan past the end is undefined.
    return bytes.subspan(std::min<std::size_t>(r.offset, bytes.size()),
                         std::min<std::size_t>(r.length, bytes.size() - std::min<std::size_t>(r.offset, bytes.size())));
  };
  const std::span<const uint8_t> sa = span_of(a), sb = span_of(b);
  return std::equal(sa.begin(), sa.end(), sb.begin(), sb.end());
}

std::vector<StructureChange> CompareStructures(const DiffSide& a, const DiffSide& b) {
  std::vector<StructureChange> changes;
  // Without both maps, each row of the mapped file would be reported as missing from the other.
  if (a.map == nullptr || b.map == nullptr) return changes;
  const auto rows_a = NamedRows(*a.map);
  const auto rows_b = NamedRows(*b.map);
  const auto find = [](const auto& rows, const std::string& key) {
    return std::find_if(rows.begin(), rows.end(), [&](const auto& r) { return r.first == key; });
  };
  using Change = StructureChange::Change;
  // Place is tested before content, so a structure that moved is reported as moved whether or not
  // its bytes changed too. Rows absent in both files match and give no change. Changes follow A's
  // row order, with the rows only B has at the end.
  for (const auto& [key, ra] : rows_a) {
    const auto it = find(rows_b, key);
    if (it == rows_b.end()) {
      changes.push_back({key, Change::kOnlyA, ra, std::nullopt});
    } else if (!SamePlace(ra, it->second)) {
      changes.push_back({key, Change::kLocation, ra, it->second});
    } else if (!SameBytes(a.bytes, b.bytes, ra)) {
      changes.push_back({key, Change::kContent, ra, it->second});
    }
  }
  for (const auto& [key, rb] : rows_b)
    if (find(rows_a, key) == rows_a.end()) changes.push_back({key, Change::kOnlyB, std::nullopt, rb});
  return changes;
}

void CompareBytes(std::span<const uint8_t> a, std::span<const uint8_t> b, ImageDiff& diff) {
  // Bytes beyond the shorter file's end enter no range and no count; the two sizes show that
  // difference.
  const std::size_t common = std::min(a.size(), b.size());
  ByteRange* open = nullptr;
  std::size_t last = 0;  // the last differing byte of the open range
  for (std::size_t i = 0; i < common; ++i) {
    if (a[i] == b[i]) continue;
    ++diff.differing;
    // Differences at 0x10 and 0x18 are 8 apart with 7 equal bytes between, so they join into one
    // range of length 9 with 2 differing. At 0x10 and 0x19 the distance is 9 and a new range
    // opens.
    if (open == nullptr || i - last > kJoinedGap) {
      diff.ranges.push_back({static_cast<uint32_t>(i), 0, 0});
      // Taken again after each push_back, which may move the vector's elements.
      open = &diff.ranges.back();
    }
    last = i;
    open->length = static_cast<uint32_t>(i - open->offset + 1);
    ++open->differing;
  }
}

}  // namespace

const char* ChangeName(StructureChange::Change change) {
  switch (change) {
    case StructureChange::Change::kLocation: return "location";
    case StructureChange::Change::kContent: return "content";
    case StructureChange::Change::kOnlyA: return "only_a";
    case StructureChange::Change::kOnlyB: return "only_b";
  }
  return "content";
}

ImageDiff CompareImages(const DiffSide& a, const DiffSide& b) {
  ImageDiff diff;
  diff.a_size = a.bytes.size();
  diff.b_size = b.bytes.size();
  diff.information = CompareFields(a.info_status, a.info, b.info_status, b.info, &InformationOf);
  diff.tables = CompareFields(a.tables_status, a.tables, b.tables_status, b.tables, &TableFields);
  diff.a_map_error = a.map != nullptr ? "" : a.map_error;
  diff.b_map_error = b.map != nullptr ? "" : b.map_error;
  diff.structures = CompareStructures(a, b);
  CompareBytes(a.bytes, b.bytes, diff);
  return diff;
}

}  // namespace vrx::fileapi
