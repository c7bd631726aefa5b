#include "json.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <type_traits>

#include "core/text.h"

namespace vrx::cli {
namespace {

// Each object keeps its own first_, so a nested object starts without a comma although the shared
// string already holds text. There is no closing brace from a destructor: leaving out Close leaves
// the object open.
class ObjectWriter {
 public:
  explicit ObjectWriter(std::string& out, bool omit_zero_arrays = false)
      : out_(out), omit_zero_arrays_(omit_zero_arrays) {
    out_ += '{';
  }
  void Close() { out_ += '}'; }

  void Number(const char* key, long long value) { Key(key) += std::to_string(value); }
  void Float(const char* key, float value) {
    // JSON has no infinity or NaN, so the preset null stays for those. Nine significant digits are
    // enough to read the same float back.
    char text[32] = "null";
    if (std::isfinite(value)) std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
    Key(key) += text;
  }
  void Text(const char* key, const char* field, std::size_t size) {
    Key(key) += JsonString(FieldText(field, size));
  }
  void Text(const char* key, std::string_view text) { Key(key) += JsonString(text); }
  template <typename T>
  void Numbers(const char* key, const T* values, std::size_t count) {
    // The test comes before Key so that an omitted array leaves neither its name nor a comma
    // behind.
    if (omit_zero_arrays_ && std::all_of(values, values + count, [](T v) { return v == 0; }))
      return;
    std::string& o = Key(key);
    o += '[';
    for (std::size_t i = 0; i < count; ++i) {
      if (i) o += ',';
      o += std::to_string(static_cast<long long>(values[i]));
    }
    o += ']';
  }
  // Returns the string with the value still to come: the caller must append exactly one value
  // before the next Key.
  std::string& Key(const char* key) {
    if (!first_) out_ += ',';
    first_ = false;
    out_ += JsonString(key);
    out_ += ':';
    return out_;
  }

 private:
  std::string& out_;
  bool omit_zero_arrays_;
  bool first_ = true;
};

// The reply's arrays are packed members: they are copied out before they
// are walked, never bound to a reference or an aligned pointer.
#define VRX_NUMBERS(w, record, name)                                     \
  do {                                                                   \
    using Element = std::remove_all_extents_t<decltype(record.name)>;    \
    Element copy[sizeof(record.name) / sizeof(Element)];                 \
    std::memcpy(copy, &record.name, sizeof copy);                        \
    (w).Numbers(#name, copy, sizeof copy / sizeof(Element));             \
  } while (0)

void ImageInfo(ObjectWriter& parent, const char* key, const DiagImageInfo& info) {
  std::string& out = parent.Key(key);
  ObjectWriter w(out);
  w.Text("text_50", info.text_50, sizeof info.text_50);
  w.Number("checksum16", info.checksum16);
  w.Text("part_number", info.part_number, sizeof info.part_number);
  // The macro turns the member's name into the key, so renaming a member of the struct renames it
  // in the output. Nested dimensions are flattened: a 2 by 3 array would give six numbers in one
  // list.
  VRX_NUMBERS(w, info, header_bytes);
  w.Number("image_length", info.image_length);
  w.Number("pcir_vendor_id", info.pcir_vendor_id);
  w.Number("pcir_device_id", info.pcir_device_id);
  w.Number("header_word_28", info.header_word_28);
  w.Number("header_word_30", info.header_word_30);
  w.Text("memory_type", info.memory_type, sizeof info.memory_type);
  w.Float("memory_clock", info.memory_clock);
  w.Float("engine_clock", info.engine_clock);
  w.Close();
}

}  // namespace

std::string JsonString(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      default:
        if (b < 0x20 || b >= 0x7F) {
          // Room for the backslash, the u, four digits and the terminator, 7 bytes in all; b is at
          // most 0xFF, so the digits stay four.
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04X", b);
          out += escaped;
        } else {
          out += c;
        }
    }
  }
  out += '"';
  return out;
}

std::string ReplyJson(int status, const DiagReply& r,
                      const std::vector<std::pair<std::string, std::string>>& extra,
                      bool omit_zero_arrays) {
  std::string out;
  ObjectWriter w(out, omit_zero_arrays);
  w.Number("status", status);
  // The extra keys are not compared with the reply's own, so the caller must pick names that the
  // reply does not use.
  for (const auto& [key, value] : extra) w.Text(key.c_str(), value);
  w.Number("device_id", r.device_id);
  w.Number("vendor_id", r.vendor_id);
  w.Number("flash_result", r.flash_result);
  w.Text("asic_name", r.asic_name, sizeof r.asic_name);
  w.Text("flash_part_name", r.flash_part_name, sizeof r.flash_part_name);
  w.Text("flash_interface", r.flash_interface, sizeof r.flash_interface);
  w.Text("message", r.message, sizeof r.message);
  w.Number("rom_id", r.rom_id);
  w.Number("rom_capacity", r.rom_capacity);
  ImageInfo(w, "rom_info", r.rom_info);
  w.Text("file_path", r.file_path, sizeof r.file_path);
  ImageInfo(w, "file_info", r.file_info);
  VRX_NUMBERS(w, r, table_values_lo);
  VRX_NUMBERS(w, r, table_and_masks_lo);
  VRX_NUMBERS(w, r, table_or_masks_lo);
  VRX_NUMBERS(w, r, table_values_hi);
  VRX_NUMBERS(w, r, table_and_masks_hi);
  VRX_NUMBERS(w, r, table_or_masks_hi);
  w.Number("tv_table_present", r.tv_table_present);
  w.Text("tv_table_bytes", r.tv_table_bytes, sizeof r.tv_table_bytes);
  w.Text("tv_out_chip", r.tv_out_chip, sizeof r.tv_out_chip);
  w.Text("tv_standards_supported", r.tv_standards_supported, sizeof r.tv_standards_supported);
  w.Text("tv_standard_default", r.tv_standard_default, sizeof r.tv_standard_default);
  w.Number("multimedia_table_present", r.multimedia_table_present);
  w.Text("multimedia_bytes", r.multimedia_bytes, sizeof r.multimedia_bytes);
  VRX_NUMBERS(w, r, hardware_values);
  w.Text("chip_config_text", r.chip_config_text, sizeof r.chip_config_text);
  VRX_NUMBERS(w, r, table_counts);
  VRX_NUMBERS(w, r, mode_register_values);
  VRX_NUMBERS(w, r, init_complete_masks);
  w.Close();
  return out;
}

std::string WithMembers(const std::string& members, const std::string& object) {
  if (members.empty()) return object;
  return "{" + members + (object.size() > 2 ? "," : "") + object.substr(1);
}

std::string ReplyDocument(int exit_status, int status, const DiagReply& reply,
                          const std::string& members,
                          const std::vector<std::pair<std::string, std::string>>& extra,
                          bool omit_zero_arrays) {
  std::string head = "\"exit\":" + std::to_string(exit_status);
  if (status != 0) head += ",\"error\":" + JsonString(FieldText(reply.message));
  if (!members.empty()) head += "," + members;
  return WithMembers(head, ReplyJson(status, reply, extra, omit_zero_arrays || status != 0));
}

std::string RomComparisonJson(bool compared, bool matches) {
  if (!compared) return "\"rom_compared\":false,\"rom_matches\":null";
  return std::string("\"rom_compared\":true,\"rom_matches\":") + (matches ? "true" : "false");
}

std::string ErrorDocument(const std::string& text, int exit_status) {
  return "{\"error\":" + JsonString(text) + ",\"exit\":" + std::to_string(exit_status) + "}";
}

}  // namespace vrx::cli
