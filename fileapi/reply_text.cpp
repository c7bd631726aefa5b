/*
 * Formats the parts of a diagnostic reply as indented, labelled fields and tables. The public
 * functions each build one string, adding lines through Field and passing character arrays through
 * Text, so bytes from an image are escaped before they are shown. TablesText is the largest: it
 * walks the thirty register slots, with SlotName and SlotValue hiding how the reply orders and
 * splits them, then adds the two information tables and the memory reset block. Nothing is kept
 * between calls.
 */
#include "reply_text.h"

#include "core/text.h"
#include "escape.h"
#include "register_names.h"

namespace vrx::fileapi {
namespace {

void Field(std::string& out, const char* label, std::string_view value) {
  // A string_view need not end in a null byte, so its length is passed as the precision. Labels
  // are padded to 18 characters to line the values up.
  out += Printf("  %-18s %.*s\n", label, static_cast<int>(value.size()), value.data());
}

// Texts from an image are shown escaped: a foreign ROM's bytes are raw code.
std::string Text(const char* field, std::size_t size) { return EscapedText(FieldText(field, size)); }

}  // namespace

std::string TextLines(std::string_view text) {
  std::string out(text);
  // The empty test comes first because back() on an empty string is undefined.
  if (!out.empty() && out.back() != '\n') out += '\n';
  return out;
}

std::string ImageInfoText(const char* title, const DiagImageInfo& info) {
  std::string out = Printf("%s\n", title);
  // Here and below, sizeof gives the field's capacity only because these members are arrays; for a
  // pointer it would give the pointer's size.
  Field(out, "text at 0x50:", Text(info.text_50, sizeof info.text_50));
  Field(out, "part number:", Text(info.part_number, sizeof info.part_number));
  Field(out, "checksum:", Printf("0x%04X", info.checksum16));
  Field(out, "version bytes:", Printf("%u.%u.%u.%u", info.header_bytes[0], info.header_bytes[1],
                                      info.header_bytes[2], info.header_bytes[3]));
  Field(out, "length:", Printf("%u bytes", static_cast<unsigned>(info.image_length)));
  Field(out, "vendor ID:", Printf("0x%04X", info.pcir_vendor_id));
  Field(out, "device ID:", Printf("0x%04X", info.pcir_device_id));
  Field(out, "header word 28:", Printf("0x%04X", info.header_word_28));
  Field(out, "header word 30:", Printf("0x%04X", info.header_word_30));
  Field(out, "memory type:", Text(info.memory_type, sizeof info.memory_type));
  // Clocks are held in hundredths of a MHz, so 16875 prints as 168.75 MHz. Dividing by 100.0 and
  // not 100 keeps the fraction.
  Field(out, "memory clock:", Printf("%.2f MHz", info.memory_clock / 100.0));
  Field(out, "engine clock:", Printf("%.2f MHz", info.engine_clock / 100.0));
  return out;
}

std::string AdapterText(const DiagReply& reply) {
  std::string out = "adapter\n";
  Field(out, "vendor ID:", Printf("0x%04X", reply.vendor_id));
  Field(out, "device ID:", Printf("0x%04X", reply.device_id));
  Field(out, "ASIC:", Text(reply.asic_name, sizeof reply.asic_name));
  return out;
}

std::string FlashPartText(const DiagReply& reply) {
  std::string out = "flash part\n";
  Field(out, "name:", Text(reply.flash_part_name, sizeof reply.flash_part_name));
  Field(out, "interface:", Text(reply.flash_interface, sizeof reply.flash_interface));
  Field(out, "ROM ID:", Printf("0x%04X", reply.rom_id));
  Field(out, "capacity:", Printf("%u bytes", static_cast<unsigned>(reply.rom_capacity)));
  // The library's check: 1 when writes with write enable off left the part
  // unchanged.
  Field(out, "write-protected:", reply.flash_result == 1   ? "yes"
                                 : reply.flash_result == 0 ? "no"
                                                           : Printf("unknown (%d)", reply.flash_result));
  return out;
}

namespace {

// The table reply's slot s, named as --register names it.
std::string SlotName(int slot) {
  const int index = IndexOfTableSlot(slot);
  for (const RegisterName& r : RegisterNames())
    if (r.standard == index || r.alternative == index)
      return std::string(r.name) + (r.standard == index ? "" : " (alt)");
  return "?";
}

// Selects which of the three split columns SlotValue reads.
enum class Column { kValue, kAndMask, kOrMask };

// The reply splits each column at slot 13.
uint32_t SlotValue(const DiagReply& r, Column column, int slot) {
  // Slot 12 is the last element of the low array, slot 13 is element 0 of the high one, and slot
  // 29 is its element 16.
  const bool lo = slot < 13;
  const int i = lo ? slot : slot - 13;
  switch (column) {
    case Column::kValue: return lo ? r.table_values_lo[i] : r.table_values_hi[i];
    case Column::kAndMask: return lo ? r.table_and_masks_lo[i] : r.table_and_masks_hi[i];
    case Column::kOrMask: return lo ? r.table_or_masks_lo[i] : r.table_or_masks_hi[i];
  }
  return 0;
}

}  // namespace

std::string TablesText(const DiagReply& r) {
  std::string out = Printf("chip configuration: %s\n",
               Text(r.chip_config_text, sizeof r.chip_config_text).c_str());
  out += Printf("\nregister          index  table value  AND mask    OR mask     matches  hardware\n");
  for (int slot = 0; slot < kRegisterValueCount; ++slot) {
    // The reply's arrays are read by slot while the index column shows the number --register
    // takes, so the two part ways at slots 13 to 19: slot 13 is printed as index 14 and slot 19 as
    // index 13.
    out += Printf("%-17s %5d  0x%08X   0x%08X  0x%08X  %7d  0x%08X\n", SlotName(slot).c_str(),
                 IndexOfTableSlot(slot),
                 static_cast<unsigned>(SlotValue(r, Column::kValue, slot)),
                 static_cast<unsigned>(SlotValue(r, Column::kAndMask, slot)),
                 static_cast<unsigned>(SlotValue(r, Column::kOrMask, slot)),
                 static_cast<int>(r.table_counts[slot]), static_cast<unsigned>(r.hardware_values[slot]));
  }

  out += Printf("\nTV information table\n");
  Field(out, "present:", r.tv_table_present ? "yes" : "no");
  // The detail fields are printed only for a table that is present; otherwise "present: no" is all
  // that is said.
  if (r.tv_table_present) {
    Field(out, "bytes:", Text(r.tv_table_bytes, sizeof r.tv_table_bytes));
    Field(out, "TV-out chip:", Text(r.tv_out_chip, sizeof r.tv_out_chip));
    Field(out, "standards:", Text(r.tv_standards_supported, sizeof r.tv_standards_supported));
    Field(out, "default standard:", Text(r.tv_standard_default, sizeof r.tv_standard_default));
  }
  out += Printf("\nmultimedia information table\n");
  Field(out, "present:", r.multimedia_table_present ? "yes" : "no");
  if (r.multimedia_table_present)
    Field(out, "bytes:", Text(r.multimedia_bytes, sizeof r.multimedia_bytes));

  // The block has no count of its own: show it up to its last entry that
  // holds anything.
  int entries = 1024;
  // Counts down over trailing entries in which both values are zero. If entry 5 is the last with
  // anything in it, six are shown, zero ones among them included; if all are zero, the count
  // reaches 0. Testing entries > 0 first keeps the index from going below zero.
  while (entries > 0 && r.init_complete_masks[entries - 1] == 0 &&
         r.mode_register_values[entries - 1] == 0)
    --entries;
  out += Printf("\nmemory reset block: %d %s\n", entries, entries == 1 ? "entry" : "entries");
  for (int k = 0; k < entries; ++k)
    out += Printf("  %4d  init-complete mask 0x%02X  mode register 0x%04X\n", k,
                 r.init_complete_masks[k], r.mode_register_values[k]);
  return out;
}

}  // namespace vrx::fileapi
