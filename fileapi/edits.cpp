/*
 * Turns edit flags into the edit fields of a DiagRequest in two stages. ReadEditOptions sends each
 * parsed option through ReadOne, which checks and normalises the value into EditOptions, and stops
 * at the first bad one. FillEditFields then merges these options with the source image's own
 * values, so the image has to be loaded, and its tables read if registers are applied, before that
 * second call. MegahertzFor serves the second stage: it finds the float that carries an untouched
 * clock through the MHz form.
 */
#include "edits.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "core/clock_word.h"
#include "core/result.h"
#include "core/text.h"
#include "numbers.h"
#include "register_names.h"

namespace vrx::fileapi {
namespace {

// A name added here also needs a branch in ReadOne, which accepts a name it does not know without
// storing anything.
constexpr OptionDef kEditDefs[] = {
    {"part-number", 0, true},    {"header-bytes", 0, true},   {"header-word-28", 0, true},
    {"header-word-30", 0, true}, {"memory-clock", 0, true},   {"engine-clock", 0, true},
    {"tv-standard", 0, true},    {"multimedia", 0, true},     {"register", 0, true},
    {"apply-registers", 0, true},
};

constexpr std::size_t kPartNumberLength = 13;
constexpr int kMultimediaBytes = 12;
constexpr float kMaxClockMhz = 655.35f;  // the clock table holds 10 kHz units in 16 bits

Result ReadClock(const std::string& flag, const std::string& text, std::optional<float>& out) {
  char* end = nullptr;
  const float mhz = std::strtof(text.c_str(), &end);
  // strtof stops at the first character it cannot use, so "200x" leaves *end at 'x' and is
  // refused. Empty text needs its own test because *end is then already the terminator, and NaN
  // needs isfinite because both range comparisons are false for it.
  if (text.empty() || *end != '\0' || !std::isfinite(mhz) || mhz <= 0 || mhz > kMaxClockMhz)
    return Result::Failure("--" + flag +
                           " needs a clock in MHz above 0 and at most 655.35, not \"" + text +
                           "\"");
  out = mhz;
  return Result::Success();
}

Result ReadHeaderBytes(const std::string& text, EditOptions& edits) {
  std::array<uint8_t, 4> bytes{};
  std::size_t start = 0;
  for (int k = 0; k < 4; ++k) {
    const std::size_t dot = text.find('.', start);
    const bool last = k == 3;
    // A dot must follow each of the first three numbers and none the fourth: "1.2.3" fails at k =
    // 2 with no dot left, "1.2.3.4.5" at k = 3 with one too many.
    if (last != (dot == std::string::npos))
      return Result::Failure("--header-bytes needs four numbers a.b.c.d, not \"" + text + "\"");
    const std::string part = text.substr(start, last ? std::string::npos : dot - start);
    uint32_t value = 0;
    if (!ParseNumber(part, 0xFF, value))
      return Result::Failure("--header-bytes: \"" + part + "\" is not a number from 0 to 255");
    bytes[k] = static_cast<uint8_t>(value);
    start = dot + 1;
  }
  edits.header_bytes = bytes;
  return Result::Success();
}

Result ReadWord(const std::string& flag, const std::string& text, std::optional<uint16_t>& out) {
  uint32_t value = 0;
  if (!ParseNumber(text, 0xFFFF, value))
    return Result::Failure("--" + flag + " needs a number from 0 to 0xFFFF, not \"" + text + "\"");
  out = static_cast<uint16_t>(value);
  return Result::Success();
}

Result ReadTvStandard(const std::string& text, EditOptions& edits) {
  std::string digits = text;
  // The prefix goes before the length check, so "0x2" and "2" both end as "0x02" and a bare "0x"
  // is refused as empty. The limit of two digits keeps the value within a byte.
  if (digits.starts_with("0x") || digits.starts_with("0X")) digits = digits.substr(2);
  uint32_t value = 0;
  if (digits.empty() || digits.size() > 2 || !ParseHex(digits, value))
    return Result::Failure("--tv-standard needs a hexadecimal byte such as 0x02, not \"" + text +
                           "\"");
  edits.tv_standard = Printf("0x%02X", value);
  return Result::Success();
}

Result ReadMultimedia(const std::string& text, EditOptions& edits) {
  std::string normalised;
  int count = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    // A run of separators counts as one, and trailing ones end the loop: "1, 2," gives the tokens
    // 1 and 2, normalised to "01 02 ".
    const std::size_t begin = text.find_first_not_of(" \t,", at);
    if (begin == std::string::npos) break;
    const std::size_t end = text.find_first_of(" \t,", begin);
    const std::string token = text.substr(begin, end == std::string::npos ? end : end - begin);
    uint32_t value = 0;
    if (token.size() > 2 || !ParseHex(token, value))
      return Result::Failure("--multimedia: \"" + token + "\" is not a hexadecimal byte");
    normalised += Printf("%02x ", value);
    ++count;
    at = end == std::string::npos ? text.size() : end;
  }
  if (count != kMultimediaBytes)
    return Result::Failure(
        Printf("--multimedia needs the table's %d bytes, got %d", kMultimediaBytes, count));
  edits.multimedia = normalised;
  return Result::Success();
}

Result ReadRegister(const std::string& text, EditOptions& edits) {
  const std::size_t eq = text.find('=');
  if (eq == std::string::npos)
    return Result::Failure("--register needs NAME=VALUE, not \"" + text + "\"");
  const std::string name = text.substr(0, eq);
  const std::vector<int> indices = RegisterIndices(name);
  if (indices.empty())
    return Result::Failure("--register: unknown register \"" + name +
                           "\" (see 'vrxflash edit --help' for the names)");
  uint32_t value = 0;
  if (!ParseNumber(text.substr(eq + 1), 0xFFFFFFFFu, value))
    return Result::Failure("--register: \"" + text.substr(eq + 1) + "\" is not a 32-bit number");
  // Repeated --register flags add up instead of replacing one another, and their order is kept
  // because FillEditFields lets the later one win.
  edits.registers.push_back({name, indices, value});
  return Result::Success();
}

Result ReadOne(const std::string& name, const std::string& value, EditOptions& edits) {
  if (name == "part-number") {
    if (value.size() != kPartNumberLength)
      return Result::Failure("--part-number needs 13 characters such as 113-7A100-102, not \"" +
                             value + "\"");
    edits.part_number = value;
    return Result::Success();
  }
  if (name == "header-bytes") return ReadHeaderBytes(value, edits);
  if (name == "header-word-28") return ReadWord(name, value, edits.header_word_28);
  if (name == "header-word-30") return ReadWord(name, value, edits.header_word_30);
  if (name == "memory-clock") return ReadClock(name, value, edits.memory_clock_mhz);
  if (name == "engine-clock") return ReadClock(name, value, edits.engine_clock_mhz);
  if (name == "tv-standard") return ReadTvStandard(value, edits);
  if (name == "multimedia") return ReadMultimedia(value, edits);
  if (name == "register") return ReadRegister(value, edits);
  if (name == "apply-registers") {
    if (value != "1" && value != "2") return Result::Failure("--apply-registers takes 1 or 2");
    edits.apply_registers = value[0] - '0';
    return Result::Success();
  }
  return Result::Success();  // not an edit flag
}

void CopyField(char* field, std::size_t size, const char* source, std::size_t source_size) {
  SetText(field, size, FieldText(source, source_size));
}

// The float next to `x` towards +/- infinity, for finite `x`. Done on the
// bits rather than with the math library's nextafter, whose library would
// cost every vrxflash process its loading.
float NextFloat(float x, bool up) {
  if (x == 0) return up ? std::numeric_limits<float>::denorm_min()
                        : -std::numeric_limits<float>::denorm_min();
  const uint32_t bits = std::bit_cast<uint32_t>(x);
  // Among floats of one sign, adding 1 to the bits moves away from zero: up for positive x, down
  // for negative x. 1.0f is 0x3F800000 and goes up to 0x3F800001; -1.0f is 0xBF800000 and goes up
  // to 0xBF7FFFFF. Zero is handled earlier, as 0 - 1 would wrap to the bits of a NaN.
  return std::bit_cast<float>((x > 0) == up ? bits + 1 : bits - 1);
}

}  // namespace

bool EditOptions::Any() const {
  // An optional counts once it was given, whatever its value: a header word set to 0 is still an
  // edit.
  return part_number || header_bytes || header_word_28 || header_word_30 || memory_clock_mhz ||
         engine_clock_mhz || tv_standard || multimedia || !registers.empty() ||
         apply_registers != 0;
}

std::span<const OptionDef> EditOptionDefs() { return kEditDefs; }

Result ReadEditOptions(const ParsedArgs& args, EditOptions& edits) {
  for (const auto& [name, value] : args.options)
    if (Result read = ReadOne(name, value, edits); !read.ok()) return read;
  // Checked after the loop because --apply-registers may come later on the line than --register.
  // The reverse is allowed: --apply-registers alone passes on the image's own table values.
  if (!edits.registers.empty() && edits.apply_registers == 0)
    return Result::Failure("--register needs --apply-registers 1 or 2");
  return Result::Success();
}

ClockValue MegahertzFor(float clock_10khz) {
  float mhz = MegahertzOf(clock_10khz);
  if (ClockWordOf(mhz) == clock_10khz) return {mhz, true};
  // Some clocks have no float that gives them back exactly. The smallest
  // product above the clock still truncates to the same clock word.
  if (ClockWordOf(mhz) < clock_10khz) {
    while (ClockWordOf(mhz) < clock_10khz) mhz = NextFloat(mhz, true);
  } else {
    // `below` runs one float ahead, and mhz follows only while that product still exceeds the
    // clock. One step too far would lose a unit: for clock 12345, a product of 12345.001 truncates
    // to 12345, but 12344.999 to 12344.
    float below = NextFloat(mhz, false);
    while (ClockWordOf(below) > clock_10khz) {
      mhz = below;
      below = NextFloat(below, false);
    }
  }
  return {mhz, false};
}

void FillEditFields(const EditOptions& edits, const SourceImage& source, DiagRequest& request,
                    std::vector<std::string>& warnings) {
  // info must not be null; tables may be, and is read only when registers are applied.
  const DiagImageInfo& info = *source.info;
  if (edits.part_number)
    SetText(request.new_part_number, *edits.part_number);
  else
    CopyField(request.new_part_number, sizeof request.new_part_number, info.part_number,
              sizeof info.part_number);
  const std::array<uint8_t, 4> bytes =
      edits.header_bytes.value_or(std::array<uint8_t, 4>{info.header_bytes[0], info.header_bytes[1],
                                                         info.header_bytes[2], info.header_bytes[3]});
  std::memcpy(request.new_header_bytes, bytes.data(), 4);
  request.new_header_word_28 = edits.header_word_28.value_or(info.header_word_28);
  request.new_header_word_30 = edits.header_word_30.value_or(info.header_word_30);

  const auto clock = [&warnings](const std::optional<float>& given, float image, const char* name) {
    if (given) return *given;
    const ClockValue kept = MegahertzFor(image);
    if (!kept.exact)
      warnings.push_back(Printf("warning: the image's %s clock (%.2f MHz) cannot be passed back "
                                "exactly; the edit sets it again at the same value",
                                name, image / 100.0));
    return kept.mhz;
  };
  request.memory_clock_mhz = clock(edits.memory_clock_mhz, info.memory_clock, "memory");
  request.engine_clock_mhz = clock(edits.engine_clock_mhz, info.engine_clock, "engine");

  SetText(request.tv_standard_text, edits.tv_standard.value_or(""));
  SetText(request.multimedia_text, edits.multimedia.value_or(""));

  // Cleared first so that an index neither loop below writes holds 0, not whatever the request had
  // before.
  std::memset(request.register_values, 0, sizeof request.register_values);
  if (edits.apply_registers != 0 && source.tables != nullptr) {
    const DiagReply& t = *source.tables;
    // The slots lie in two arrays: slot 12 comes from table_values_lo[12], slot 13 from
    // table_values_hi[0]. The request has its own order, reached through IndexOfTableSlot.
    for (int slot = 0; slot < kRegisterValueCount; ++slot)
      request.register_values[IndexOfTableSlot(slot)] =
          slot < 13 ? t.table_values_lo[slot] : t.table_values_hi[slot - 13];
  }
  // Has to follow the table copy, or the image's values would overwrite the flags. The same
  // register given as 1 and then as 2 ends as 2.
  for (const EditOptions::Register& r : edits.registers)
    for (int index : r.indices) request.register_values[index] = r.value;
  request.apply_registers_1 = edits.apply_registers == 1 ? 1 : 0;
  request.apply_registers_2 = edits.apply_registers == 2 ? 1 : 0;
}

}  // namespace vrx::fileapi
