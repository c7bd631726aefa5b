#include "edit_fixture.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "builders/integrity_stamp.h"
#include "support/sim_fixture.h"

namespace vrx::test {
namespace {

// mingw's C++ library formats the C99 way (%zu), not the way the plain
// "printf" archetype assumes there.
#if defined(__MINGW32__)
std::string Text(const char* format, ...) __attribute__((format(gnu_printf, 1, 2)));
#else
std::string Text(const char* format, ...) __attribute__((format(printf, 1, 2)));
#endif
// A result is cut at 255 characters. The callers format one short line at a time, and
// ExpectedReport joins two such results.
std::string Text(const char* format, ...) {
  char buffer[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  return buffer;
}

// Little-endian: the bytes 0D 0C 0B 0A give 0x0A0B0C0D. Only the top byte needs the cast, since a
// byte promoted to int and shifted by 24 could reach the sign bit. at() throws past the end, so a
// broken table ends the test instead of reading stray memory.
uint32_t DwordAt(const std::vector<uint8_t>& image, uint32_t at) {
  return image.at(at) | image.at(at + 1) << 8 | image.at(at + 2) << 16 |
         static_cast<uint32_t>(image.at(at + 3)) << 24;
}

Bytes ToBytes(const RegEntry& e) {
  switch (e.kind) {
    case 'M': return RegMaskedWrite(e.reg, e.a, e.b);
    case 'D': return RegDelay(static_cast<uint16_t>(e.a));
    default: return RegWrite(e.reg, e.a);
  }
}

Bytes ToBytes(const PllEntry& e) {
  switch (e.kind) {
    case 'M': return PllMaskedWrite(e.index, e.lane, e.and_byte, e.or_byte);
    case 'S': return PllStep(e.index);
    default: return PllWrite(e.index, e.value);
  }
}

// The member pointers let one template serve both entry types: `key` picks what is looked up,
// `field` what is replaced. Only plain writes change. A new value for register 0x154 replaces the
// 'W' entry's 0x5152A353 and leaves the 'M' entry for the same register alone. A key that matches
// no plain write has no effect.
template <typename Entry, typename Key>
std::vector<Entry> WithValues(std::vector<Entry> entries, const std::map<Key, uint32_t>& values,
                              uint32_t Entry::*field, Key Entry::*key) {
  for (Entry& e : entries) {
    auto it = values.find(e.*key);
    if (e.kind == 'W' && it != values.end()) e.*field = it->second;
  }
  return entries;
}

template <typename Entry>
std::vector<Bytes> Table(const std::vector<Entry>& entries) {
  std::vector<Bytes> out;
  for (const Entry& e : entries) out.push_back(ToBytes(e));
  return out;
}

}  // namespace

EditFixture DefaultFixture() {
  EditFixture f;
  f.recipe.device_id = 0x7A20;
  f.recipe.header_bytes = {0x20, 0x01, 0x00, 0x01};
  f.recipe.part_number_text = "VRX 113-7A200-101 ROM";
  f.recipe.config_text = "VRX7A20 N4 DDS1 32M";
  // Sixteen characters, the same length as kEditDate, so the edit date fits exactly over it.
  f.recipe.text_50 = "2026/01/20 14:00";
  // No value's low 16 bits name a register 0x10A..0x10F: only the one index
  // write below selects an indirect register.
  f.first = {
      {'W', 0x144, 0x0A0B0C0D},
      {'D', 0, 0x0010},
      {'M', 0x154, 0xFFFF00FF, 0x00003400},
      {'W', 0x154, 0x5152A353},
      {'W', 0x1F8, 0x0000010C},  // index write: indirect register 0x0C
      {'W', 0x1FC, 0x000000C3},  // its data write
  };
  // Each value repeats its register's number, as 0x14014014 does for 0x140, so a value that lands
  // in the wrong entry stands out in the listing.
  f.second = {
      {'W', 0x140, 0x14014014}, {'W', 0x158, 0x15815815}, {'W', 0x180, 0x18018018},
      {'W', 0x184, 0x18418418}, {'W', 0x18C, 0x18C18C18}, {'W', 0x150, 0x15015015},
  };
  f.third = {{'W', 0x178, 0x17817817}};
  f.fourth = {{'W', 0x17C, 0x17C17C17}};
  // No plain write may use index 0, because its first byte would be 0 and WalkPllBlock takes that
  // as the end of the block. Index 0x11 has both a plain and a masked write, and a new value for
  // it changes the plain one only.
  f.pll = {
      {'W', 0x01, 0x01010101},
      {'S', 1},
      {'W', 0x0A, 0x11223344},
      {'W', 0x0C, 0x00004B07},
      {'W', 0x0D, 0x000000F5},
      {'W', 0x0E, 0x00001C00},
      {'W', 0x11, 0x00AB1234},
      {'M', 0x11, 0, 1, 0x0F, 0x50},
      {'W', 0x12, 0x55AA0011},
      {'W', 0x15, 0x12345678},
      {'W', 0x25, 0x25252525},
      {'S', 2},
      {'W', 0x0F, 0x0F0F0F0F},
      {'W', 0x10, 0x10101010},
      {'W', 0x02, 0x02020202},  // not a watched index
  };
  return f;
}

BuiltImage BuildImage(const EditFixture& f, bool stamp) {
  ImageBuilder builder(f.recipe);
  InitTablesLayout layout;
  layout.first = RegisterTable(Table(WithValues(f.first, f.reg_values, &RegEntry::a, &RegEntry::reg)));
  layout.second =
      RegisterTable(Table(WithValues(f.second, f.reg_values, &RegEntry::a, &RegEntry::reg)));
  layout.behind_second = {
      RegisterTable(Table(WithValues(f.third, f.reg_values, &RegEntry::a, &RegEntry::reg))),
      RegisterTable(Table(WithValues(f.fourth, f.reg_values, &RegEntry::a, &RegEntry::reg)))};
  layout.pll =
      PllBlock(Table(WithValues(f.pll, f.pll_values, &PllEntry::value, &PllEntry::index)));
  layout.pll_revision = f.pll_revision;
  layout.reset_entries = {ResetEntry(0x07, 0x1234)};
  BuiltImage built;
  built.at = PlaceInitTables(builder, layout);
  builder.SetHeaderWord(header::kIntegrityRecord, static_cast<uint16_t>(kRecordAt));
  std::vector<uint8_t> buffer = builder.Buffer();
  // The sum and hash cover the whole image, so stamping waits until the tables and the header word
  // are in place. A failed stamp marks the test as failed but still returns the image.
  if (stamp && !StampIntegrityRecord(buffer, f.recipe.length))
    ADD_FAILURE() << "no integrity record fits the fixture image";
  buffer.resize(f.recipe.length);
  built.bytes = std::move(buffer);
  return built;
}

// Each entry starts with a 16-bit header: 0 ends the table, bit 15 means a delay (4 bytes in all),
// bit 14 a masked write (10 bytes), neither a plain write (6 bytes), and the low 14 bits are the
// register. So header 0x4154 followed by FFFF00FF and 00003400 lists as "M 0154 & FFFF00FF |
// 00003400". A negative start gives an empty list.
std::vector<std::string> WalkRegisterTable(const std::vector<uint8_t>& image, int32_t start) {
  std::vector<std::string> out;
  if (start < 0) return out;
  for (uint32_t at = static_cast<uint32_t>(start); at + 2 <= image.size();) {
    const uint16_t header = WordAt(image, at);
    if (header == 0) break;
    const uint16_t reg = header & 0x3FFF;
    if (header & 0x8000) {
      out.push_back(Text("D %04X", WordAt(image, at + 2)));
      at += 4;
    } else if (header & 0x4000) {
      out.push_back(Text("M %04X & %08X | %08X", reg, DwordAt(image, at + 2), DwordAt(image, at + 6)));
      at += 10;
    } else {
      out.push_back(Text("W %04X = %08X", reg, DwordAt(image, at + 2)));
      at += 6;
    }
  }
  return out;
}

// Here one byte leads each entry: 0 ends the block, bit 7 marks a one-byte step, bit 6 a masked
// write of 4 bytes, anything else a plain write of 5. The low six bits hold the index or step
// code. The bytes 51 01 0F 50 list as "M 11 lane 1 & 0F | 50", and 81 as "S 1".
std::vector<std::string> WalkPllBlock(const std::vector<uint8_t>& image, int32_t start) {
  std::vector<std::string> out;
  if (start < 0) return out;
  for (uint32_t at = static_cast<uint32_t>(start); at < image.size();) {
    const uint8_t b0 = image[at];
    if (b0 == 0) break;
    if (b0 & 0x80) {
      out.push_back(Text("S %u", b0 & 0x3F));
      at += 1;
    } else if (b0 & 0x40) {
      out.push_back(Text("M %02X lane %u & %02X | %02X", b0 & 0x3F, image.at(at + 1),
                         image.at(at + 2), image.at(at + 3)));
      at += 4;
    } else {
      out.push_back(Text("W %02X = %08X", b0 & 0x3F, DwordAt(image, at + 1)));
      at += 5;
    }
  }
  return out;
}

// The formats have to match those of WalkRegisterTable to the letter. A delay must fit 16 bits:
// ToBytes would store 0x12345 as 0x2345, and the two texts would differ.
std::vector<std::string> Describe(const std::vector<RegEntry>& entries,
                                  const std::map<uint16_t, uint32_t>& values) {
  std::vector<std::string> out;
  for (const RegEntry& e : WithValues(entries, values, &RegEntry::a, &RegEntry::reg)) {
    if (e.kind == 'D') out.push_back(Text("D %04X", e.a));
    else if (e.kind == 'M') out.push_back(Text("M %04X & %08X | %08X", e.reg, e.a, e.b));
    else out.push_back(Text("W %04X = %08X", e.reg, e.a));
  }
  return out;
}

// Index and step code are printed whole here but cut to six bits by WalkPllBlock, so the texts
// agree only for values up to 0x3F.
std::vector<std::string> Describe(const std::vector<PllEntry>& entries,
                                  const std::map<uint8_t, uint32_t>& values) {
  std::vector<std::string> out;
  for (const PllEntry& e : WithValues(entries, values, &PllEntry::value, &PllEntry::index)) {
    if (e.kind == 'S') out.push_back(Text("S %u", e.index));
    else if (e.kind == 'M')
      out.push_back(Text("M %02X lane %u & %02X | %02X", e.index, e.lane, e.and_byte, e.or_byte));
    else out.push_back(Text("W %02X = %08X", e.index, e.value));
  }
  return out;
}

// The offsets come from the image as first built, so this also requires that an edit leaves each
// table where it was.
void ExpectTables(const std::vector<uint8_t>& image, const BuiltImage& layout,
                  const EditFixture& expected) {
  EXPECT_EQ(WalkRegisterTable(image, layout.at.first), Describe(expected.first, expected.reg_values));
  EXPECT_EQ(WalkRegisterTable(image, layout.at.second),
            Describe(expected.second, expected.reg_values));
  EXPECT_EQ(WalkRegisterTable(image, layout.at.third), Describe(expected.third, expected.reg_values));
  EXPECT_EQ(WalkRegisterTable(image, layout.at.fourth),
            Describe(expected.fourth, expected.reg_values));
  EXPECT_EQ(WalkPllBlock(image, layout.at.pll), Describe(expected.pll, expected.pll_values));
}

::testing::AssertionResult RecordIsValid(const std::vector<uint8_t>& image) {
  // The record is two 32-byte halves of the same layout: the hash at +0 and +32, the balance byte
  // at +8 and +40, the sum byte at +9 and +41. The image must reach past the record's last byte at
  // 0x04BF.
  const uint32_t r = kRecordAt;
  const uint16_t sum = FormatSum(image.data(), static_cast<uint32_t>(image.size()));
  const uint32_t hash = FormatHash(image.data(), static_cast<uint32_t>(image.size()));
  if (sum & 0xFF) return ::testing::AssertionFailure() << "image sum " << sum << " is not 0 mod 256";
  // The low byte of the sum is 0 by now, so the record keeps just the high byte: a sum of 0x3A00
  // is stored as 0x3A.
  if (image[r + 9] << 8 != sum || image[r + 41] << 8 != sum)
    return ::testing::AssertionFailure() << "sum copies do not give the sum " << sum;
  if (DwordAt(image, r) != hash || DwordAt(image, r + 32) != hash)
    return ::testing::AssertionFailure() << "hash copies do not give the hash " << hash;
  if (image[r + 8] != image[r + 40])
    return ::testing::AssertionFailure() << "the balance byte copies differ";
  for (uint32_t k : {12u, 20u, 28u, 44u, 52u, 60u})
    if (DwordAt(image, r + k) != 0xFFFFFFFFu)
      return ::testing::AssertionFailure() << "filler at +" << k << " is not all ones";
  for (uint32_t k : {16u, 24u, 48u, 56u})
    if (DwordAt(image, r + k) != 0)
      return ::testing::AssertionFailure() << "field at +" << k << " is not 0";
  if (image[r + 42] != 0 || image[r + 43] != 0)
    return ::testing::AssertionFailure() << "bytes +42/+43 are not 0";
  return ::testing::AssertionSuccess();
}

// Each line shows the value computed from the image, then the two copies as stored. The stored
// ones are printed as they are, so agreement is left to RecordIsValid.
std::string ExpectedReport(const std::vector<uint8_t>& image) {
  const uint32_t r = kRecordAt;
  const uint16_t sum = FormatSum(image.data(), static_cast<uint32_t>(image.size()));
  const uint32_t hash = FormatHash(image.data(), static_cast<uint32_t>(image.size()));
  return Text("\nChecksum:\t0x%04X             0x%04X             0x%04X", sum, image[r + 9] << 8,
              image[r + 41] << 8) +
         Text("\nFileCRC:\t\t0x%08X    0x%08X    0x%08X\n", hash, DwordAt(image, r),
              DwordAt(image, r + 32));
}

// If either image ends before the record does, `expected` comes back unchanged.
std::vector<uint8_t> WithRecordOf(std::vector<uint8_t> expected, const std::vector<uint8_t>& actual) {
  if (actual.size() >= kRecordAt + 64 && expected.size() >= kRecordAt + 64)
    std::copy(actual.begin() + kRecordAt, actual.begin() + kRecordAt + 64,
              expected.begin() + kRecordAt);
  return expected;
}

std::string FirstDifference(const std::vector<uint8_t>& actual, const std::vector<uint8_t>& expected) {
  if (actual == expected) return {};
  const size_t n = std::min(actual.size(), expected.size());
  for (size_t i = 0; i < n; ++i)
    if (actual[i] != expected[i])
      return Text("sizes %zu/%zu, first difference at 0x%zX: %02X, expected %02X", actual.size(),
                  expected.size(), i, actual[i], expected[i]);
  // Reached when one image is a prefix of the other, so there is no differing byte to name.
  return Text("sizes %zu/%zu", actual.size(), expected.size());
}

std::unique_ptr<DiagRequest> UnchangedEdit(const EditFixture& f, int16_t operation) {
  auto request = NewRequest(operation);
  request->source = 0;
  const std::string& pn = f.recipe.part_number_text;
  const size_t at = pn.find("113-");
  // Thirteen characters from "113-" on: "VRX 113-7A200-101 ROM" gives "113-7A200-101". A text
  // without that prefix gives "n/a".
  const std::string current = at == std::string::npos ? "n/a" : pn.substr(at, 13);
  std::memcpy(request->new_part_number, current.data(),
              std::min(current.size(), sizeof request->new_part_number - 1));
  for (int k = 0; k < 4; ++k) request->new_header_bytes[k] = f.recipe.header_bytes[k];
  request->new_header_word_28 = f.recipe.header_word_28;
  request->new_header_word_30 = f.recipe.header_word_30;
  // The recipe counts clocks in hundredths of a MHz, so 18300 becomes 183.00.
  request->memory_clock_mhz = f.recipe.memory_clock / 100.0f;
  request->engine_clock_mhz = f.recipe.engine_clock / 100.0f;
  return request;
}

// tm counts years from 1900 and months from 0, so 2 is March. The fields must stay in step with
// kEditDate, which the tests expect in the edited image.
std::tm EditTime() {
  std::tm t{};
  t.tm_year = 2026 - 1900;
  t.tm_mon = 2;
  t.tm_mday = 14;
  t.tm_hour = 15;
  t.tm_min = 9;
  return t;
}

uint16_t WordAt(const std::vector<uint8_t>& image, uint32_t at) {
  return static_cast<uint16_t>(image.at(at) | image.at(at + 1) << 8);
}

}  // namespace vrx::test
