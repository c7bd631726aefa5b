#include "image/bios_info.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "core/text.h"
#include "image/image_view.h"

namespace vrx {
namespace {

// Where things sit in the PCI expansion ROM header and the BIOS header.
constexpr uint32_t kLengthByte = 0x02;
constexpr uint32_t kPcirPointer = 0x18;
constexpr uint32_t kHeaderPointer = 0x48;
constexpr uint32_t kText50 = 0x50;
constexpr uint32_t kText50Length = 16;

constexpr uint32_t kHeaderBytes = 2;
constexpr uint32_t kPartNumberPointer = 18;
constexpr uint32_t kConfigTextPointer = 20;
constexpr uint32_t kHeaderWord28 = 28;
constexpr uint32_t kHeaderWord30 = 30;
constexpr uint32_t kClockTablePointer = 48;
constexpr uint32_t kTvTablePointer = 50;
constexpr uint32_t kMultimediaPointer = 56;

constexpr uint32_t kMemoryClock = 8;
constexpr uint32_t kEngineClock = 10;
constexpr uint32_t kTvStandard = 7;

constexpr uint32_t kPartNumberLength = 13;

struct MemoryCode {
  std::string_view code;
  std::string_view text;
};

// Tried in this order at every position of the configuration text.
constexpr MemoryCode kMemoryCodes[] = {
    {"SDS1", "SDR SGRAM 1:1"},       {"SGS1", "SDR SGRAM 1:1"},
    {"SDS2", "SDR SGRAM 2:1"},       {"SGS2", "SDR SGRAM 2:1"},
    {"DDS1", "DDR SGRAM with DLLs"}, {"DGD1", "DDR SGRAM with DLLs"},
    {"DGN1", "DDR SGRAM w/o DLLs"},
};

struct FamilyCode {
  std::string_view code;  // compared over its own length: a trailing blank counts
  int family;
};

// Tried in this order at every position of the configuration text.
constexpr FamilyCode kFamilyCodes[] = {
    {"ZQ4A", 2},  {"N4 ", 2},  {"E4 ", 2},  {"Q4 ", 2},   //
    {"WK5B", 3},  {"N5 ", 3},  {"E5 ", 3},  {"Q5 ", 3},   //
    {"T3 ", 8},   {"B8 ", 8},                             //
    {"T4 ", 9},   {"B9 ", 9},                             //
    {"LUMEN", 1}, {"LM2", 1},                             //
    {"ZQ6C", 4},                                          //
    {"ZQ7D", 5},                                          //
    {"WK6E", 6},  {"N7 ", 6},  {"E7 ", 6},  {"Q7 ", 6},   //
    {"WK7F", 7},  {"N7+", 7},  {"E7+", 7},  {"Q7+", 7},   //
};

bool StartsWith(std::string_view text, std::size_t pos, std::string_view code) {
  return text.substr(pos, code.size()) == code;
}

// The characters any code starts with: a text runs up to the end of the
// buffer, and most of its positions can be passed over with one look-up.
template <typename Code, std::size_t N>
constexpr std::array<bool, 256> FirstCharacters(const Code (&codes)[N]) {
  std::array<bool, 256> first{};
  for (const Code& c : codes) first[static_cast<uint8_t>(c.code[0])] = true;
  return first;
}
constexpr std::array<bool, 256> kMemoryFirst = FirstCharacters(kMemoryCodes);
constexpr std::array<bool, 256> kFamilyFirst = FirstCharacters(kFamilyCodes);

// The first position at or after `pos` whose character may start a code.
// One tight loop: a text may run 128 KiB, to the end of an erased buffer.
std::size_t NextCandidate(const std::array<bool, 256>& first, std::string_view text, std::size_t pos) {
  const bool* table = first.data();
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const std::size_t size = text.size();
  while (pos < size && !table[bytes[pos]]) ++pos;
  return pos;
}

// The memory type named by the first code found in the configuration text;
// empty when none is there.
std::string_view MemoryTypeOf(std::string_view config) {
  for (std::size_t pos = NextCandidate(kMemoryFirst, config, 0); pos < config.size();
       pos = NextCandidate(kMemoryFirst, config, pos + 1)) {
    for (const MemoryCode& m : kMemoryCodes)
      if (StartsWith(config, pos, m.code)) return m.text;
  }
  return {};
}

// The chip family named by the first code found; 0 when none is there.
int FamilyOf(std::string_view config) {
  for (std::size_t pos = NextCandidate(kFamilyFirst, config, 0); pos < config.size();
       pos = NextCandidate(kFamilyFirst, config, pos + 1)) {
    for (const FamilyCode& f : kFamilyCodes)
      if (StartsWith(config, pos, f.code)) return f.family;
  }
  return 0;
}

std::string PartNumberOf(std::string_view text) {
  for (std::string_view prefix : {std::string_view("113-"), std::string_view("133-")}) {
    const std::size_t at = text.find(prefix);
    if (at != std::string_view::npos) return std::string(text.substr(at, kPartNumberLength));
  }
  return "n/a";
}

// The table's bytes as "%02x " each; its length is the byte just before it.
bool MultimediaBytesOf(const ImageView& view, uint16_t table, std::string& out) {
  uint8_t length = 0;
  if (!view.Byte(table - 1u, length)) return false;
  out.clear();
  for (uint32_t i = 0; i < length; ++i) {
    uint8_t b = 0;
    if (!view.Byte(table + i, b)) return false;
    out += Printf("%02x ", b);
  }
  return true;
}

bool Text50Of(const ImageView& view, std::string& out) {
  out.clear();
  for (uint32_t i = 0; i < kText50Length; ++i) {
    uint8_t c = 0;
    if (!view.Byte(kText50 + i, c)) return false;
    if (c != 0) out.push_back(static_cast<char>(c));  // "%c" of a 0 byte adds nothing
  }
  return true;
}

bool Checksum16Of(const ImageView& view, uint32_t length, uint16_t& out) {
  if (!view.Contains(0, length)) return false;
  uint16_t sum = 0;
  const uint8_t* bytes = view.data();
  for (uint32_t i = 0; i < length; ++i) sum = static_cast<uint16_t>(sum + bytes[i]);
  out = sum;
  return true;
}

// Every read of ParseBiosInfo, into a copy of the caller's record so that a
// failure half way leaves the caller's record as it was.
bool Parse(const ImageView& view, BiosInfo& info, ImageOffsets& offsets) {
  uint16_t pcir = 0, header = 0, clock_table = 0;
  if (!view.Word(kPcirPointer, pcir) || !view.Word(kHeaderPointer, header) ||
      !view.Word(header + kClockTablePointer, clock_table))
    return false;
  offsets.pcir_offset = pcir;
  offsets.bios_header_offset = header;
  offsets.clock_table_offset = clock_table;

  for (uint32_t i = 0; i < 4; ++i)
    if (!view.Byte(header + kHeaderBytes + i, info.header_bytes[i])) return false;
  uint8_t length_units = 0;
  if (!view.Word(header + kHeaderWord28, info.header_word_28) ||
      !view.Word(header + kHeaderWord30, info.header_word_30) ||
      !view.Word(pcir + 4u, info.pcir_vendor_id) || !view.Word(pcir + 6u, info.pcir_device_id) ||
      !view.Byte(kLengthByte, length_units))
    return false;
  info.image_length = length_units * 512u;

  uint16_t memory_clock = 0, engine_clock = 0, tv_table = 0, multimedia = 0;
  if (!view.Word(clock_table + kMemoryClock, memory_clock) ||
      !view.Word(clock_table + kEngineClock, engine_clock) ||
      !view.Word(header + kTvTablePointer, tv_table) ||
      !view.Byte(tv_table + kTvStandard, info.tv_standard) ||
      !view.Word(header + kMultimediaPointer, multimedia))
    return false;
  info.memory_clock = static_cast<float>(memory_clock);
  info.engine_clock = static_cast<float>(engine_clock);
  if (multimedia != 0) {
    std::string bytes;
    if (!MultimediaBytesOf(view, multimedia, bytes)) return false;
    SetText(info.multimedia_bytes, bytes);
  }

  // The texts are followed to their terminator (or the end of the buffer);
  // only what is stored is cut to its field.
  uint16_t config_at = 0, part_number_at = 0;
  std::string config, part_number_text, text_50;
  if (!view.Word(header + kConfigTextPointer, config_at) ||
      !view.Text(config_at, view.size(), config) ||
      !view.Word(header + kPartNumberPointer, part_number_at) ||
      !view.Text(part_number_at, view.size(), part_number_text) || !Text50Of(view, text_50))
    return false;

  const std::string_view memory_type = MemoryTypeOf(config);
  if (!memory_type.empty()) SetText(info.memory_type, memory_type);
  SetText(info.config_text, config);
  if (const int family = FamilyOf(config)) info.family_flags[family] = 1;
  SetText(info.part_number, PartNumberOf(part_number_text));
  SetText(info.text_50, text_50);
  return Checksum16Of(view, info.image_length, info.checksum16);
}

}  // namespace

Result ParseBiosInfo(Context& ctx, const uint8_t* image, BiosInfo& info) {
  const ImageView view(image, kRomImageSize);
  if (image[0] != 0x55) return Result::Failure("The image does not begin with 0x55.");
  BiosInfo parsed = info;
  ImageOffsets offsets;
  if (!Parse(view, parsed, offsets))
    return Result::Failure("An offset in the image leads outside the buffer.");
  info = parsed;
  ctx.image_offsets = offsets;
  return Result::Success();
}

void FillImageInfo(const BiosInfo& info, DiagImageInfo& block) {
  SetText(block.text_50, FieldText(info.text_50));
  block.checksum16 = info.checksum16;
  SetText(block.part_number, FieldText(info.part_number));
  for (int i = 0; i < 4; ++i) block.header_bytes[i] = info.header_bytes[i];
  block.image_length = info.image_length;
  block.pcir_vendor_id = info.pcir_vendor_id;
  block.pcir_device_id = info.pcir_device_id;
  block.header_word_28 = info.header_word_28;
  block.header_word_30 = info.header_word_30;
  SetText(block.memory_type, FieldText(info.memory_type));
  block.memory_clock = info.memory_clock;
  block.engine_clock = info.engine_clock;
}

Result ParseRomWindow(Context& ctx, MemoryWindow& window, RomImage& scratch) {
  scratch.Erase();
  window.ReadBlock(0, scratch.bytes, std::min(window.Size(), kRomImageSize));
  ctx.bios_info = BiosInfo{};
  return ParseBiosInfo(ctx, scratch.bytes, ctx.bios_info);
}

}  // namespace vrx
