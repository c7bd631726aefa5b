#include "config/config_reader.h"

#include <cctype>
#include <cstring>
#include <string>

#include "core/text.h"

namespace vrx {
namespace {

constexpr std::size_t kMaxTokenLength = 127;
constexpr std::size_t kMaxAsicNameLength = 25;
constexpr std::size_t kMaxRomNameLength = 15;

bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads the fields of one line the way the C library's scanning formats
// would, but never past the end of that line: a line with too few fields
// must not borrow them from the next one.
class FieldScanner {
 public:
  explicit FieldScanner(std::string_view line) : line_(line) {}

  // "%x": optional sign, optional 0x prefix, hexadecimal digits.
  bool Hex(uint32_t& out) { return Number(16, out); }

  // "%d": optional sign, decimal digits.
  bool Decimal(int32_t& out) {
    uint32_t bits = 0;
    if (!Number(10, bits)) return false;
    out = static_cast<int32_t>(bits);
    return true;
  }

  // "%s": one word of non-blank characters, of any length.
  bool Word(std::string_view& out) {
    SkipSpace();
    const std::size_t start = pos_;
    while (pos_ < line_.size() && !IsSpace(line_[pos_])) ++pos_;
    if (pos_ == start) return false;
    out = line_.substr(start, pos_ - start);
    return true;
  }

 private:
  char At(std::size_t p) const { return p < line_.size() ? line_[p] : '\0'; }

  void SkipSpace() {
    while (pos_ < line_.size() && IsSpace(line_[pos_])) ++pos_;
  }

  // Values wider than 32 bits keep their low 32 bits.
  bool Number(int base, uint32_t& out) {
    SkipSpace();
    std::size_t p = pos_;
    bool negative = false;
    if (At(p) == '+' || At(p) == '-') {
      negative = At(p) == '-';
      ++p;
    }
    if (base == 16 && At(p) == '0' && (At(p + 1) == 'x' || At(p + 1) == 'X') &&
        DigitValue(At(p + 2)) >= 0) {
      p += 2;
    }
    const std::size_t first_digit = p;
    uint32_t magnitude = 0;
    for (int d = DigitValue(At(p)); d >= 0 && d < base; d = DigitValue(At(++p))) {
      magnitude = magnitude * static_cast<uint32_t>(base) + static_cast<uint32_t>(d);
    }
    if (p == first_digit) return false;
    out = negative ? 0u - magnitude : magnitude;
    pos_ = p;
    return true;
  }

  std::string_view line_;
  std::size_t pos_ = 0;
};

void ReadAsicLine(std::string_view keyword, FieldScanner& f, ConfigTables& t) {
  uint32_t id = 0, mask = 0, p1 = 0, p2 = 0, p3 = 0;
  std::string_view name;
  if (!(f.Hex(id) && f.Hex(mask) && f.Word(name) && f.Hex(p1) && f.Hex(p2) && f.Hex(p3))) return;
  if (t.asic_count >= kMaxAsicEntries) return;
  AsicEntry& e = t.asics[t.asic_count++];
  std::memset(&e, 0, sizeof e);
  SetText(e.kind, keyword);
  e.device_mask = static_cast<uint16_t>(mask);
  e.device_id = static_cast<uint16_t>(id & mask);
  SetText(e.name, name.substr(0, kMaxAsicNameLength));
  e.rom_param1 = p1;
  e.rom_param2 = p2;
  e.rom_param3 = p3;
}

void ReadRomLine(FieldScanner& f, ConfigTables& t) {
  uint32_t id = 0, size = 0;
  int32_t param = 0;
  std::string_view name;
  if (!(f.Hex(id) && f.Word(name) && f.Hex(size) && f.Decimal(param))) return;
  if (t.rom_count >= kMaxFlashRomEntries) return;
  FlashRomEntry& r = t.roms[t.rom_count++];
  std::memset(&r, 0, sizeof r);
  r.rom_id = static_cast<uint16_t>(id);
  SetText(r.name, name.substr(0, kMaxRomNameLength));
  r.size = size;
  r.param = param;
}

// Reads `Columns` numbers and appends them as one step to the column-wise
// arrays of the last ASIC entry (columns beyond the read ones stay 0).
template <std::size_t Columns, std::size_t Rows, std::size_t Max>
void ReadStepLine(FieldScanner& f, ConfigTables& t, uint32_t (AsicEntry::*steps)[Rows][Max],
                  uint32_t AsicEntry::*count) {
  static_assert(Columns <= Rows);
  uint32_t v[Columns] = {};
  for (auto& x : v) {
    if (!f.Hex(x)) return;
  }
  if (t.asic_count == 0) return;
  AsicEntry& e = t.asics[t.asic_count - 1];
  uint32_t& n = e.*count;
  if (n >= Max) return;
  for (std::size_t c = 0; c < Rows; ++c) (e.*steps)[c][n] = c < Columns ? v[c] : 0;
  ++n;
}

void ReadSetting(FieldScanner& f, uint16_t& setting) {
  int32_t v = 0;
  if (f.Decimal(v)) setting = static_cast<uint16_t>(v);
}

void ReadKeywordLine(std::string_view token, std::string_view rest, ConfigTables& t) {
  FieldScanner f(rest);
  if (EqualIgnoringCase(token, "asic") || EqualIgnoringCase(token, "asic_sf")) {
    ReadAsicLine(token, f, t);
  } else if (EqualIgnoringCase(token, "rom")) {
    ReadRomLine(f, t);
  } else if (EqualIgnoringCase(token, "init_reg")) {
    ReadStepLine<5>(f, t, &AsicEntry::init_reg, &AsicEntry::init_count);
  } else if (EqualIgnoringCase(token, "end_reg")) {
    ReadStepLine<3>(f, t, &AsicEntry::end_reg, &AsicEntry::end_count);
  } else if (EqualIgnoringCase(token, "wr_en")) {
    ReadStepLine<3>(f, t, &AsicEntry::wr_en, &AsicEntry::wr_en_count);
  } else if (EqualIgnoringCase(token, "wr_dis")) {
    ReadStepLine<3>(f, t, &AsicEntry::wr_dis, &AsicEntry::wr_dis_count);
  } else if (EqualIgnoringCase(token, "repeat")) {
    ReadSetting(f, t.repeat);
  } else if (EqualIgnoringCase(token, "delay")) {
    ReadSetting(f, t.delay);
  }
}

}  // namespace

void ReadConfiguration(std::string_view text, ConfigTables& t) {
  t.asic_count = 0;
  t.rom_count = 0;
  t.repeat = 1;
  t.delay = 1;

  std::size_t pos = 0;
  const auto line_end = [&](std::size_t from) {
    const std::size_t nl = text.find('\n', from);
    return nl == std::string_view::npos ? text.size() : nl;
  };

  while (true) {
    // Only spaces and line breaks separate keywords; a tab is part of a token.
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\n')) ++pos;
    if (pos >= text.size()) break;
    const std::size_t end = line_end(pos);
    if (text[pos] == ';') {
      pos = end;
      continue;
    }

    std::size_t token_end = pos;
    while (token_end < end && text[token_end] != ' ' && text[token_end] != ';') ++token_end;
    // A token cut at a ';' leaves the rest of its line to the comment.
    const bool comment_follows = token_end < end && text[token_end] == ';';
    std::string_view token = text.substr(pos, token_end - pos);
    if (token.size() > kMaxTokenLength) token = token.substr(0, kMaxTokenLength);

    const std::string_view rest =
        comment_follows ? std::string_view{} : text.substr(token_end, end - token_end);
    ReadKeywordLine(token, rest, t);
    pos = end;
  }

  if (t.repeat == 0) t.repeat = 1;
}

}  // namespace vrx
