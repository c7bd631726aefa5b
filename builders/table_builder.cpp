#include "builders/table_builder.h"

namespace vrx::test {
namespace {

void PutWord(Bytes& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}

void PutDword(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

uint16_t WriteHeader(uint16_t reg, bool io, bool masked) {
  return static_cast<uint16_t>((reg & 0x1FFF) | (io ? 0x2000 : 0) | (masked ? 0x4000 : 0));
}

Bytes Concat(const std::vector<Bytes>& entries) {
  Bytes out;
  for (const Bytes& e : entries) out.insert(out.end(), e.begin(), e.end());
  return out;
}

}  // namespace

Bytes RegWrite(uint16_t reg, uint32_t value, bool io) {
  Bytes b;
  PutWord(b, WriteHeader(reg, io, false));
  PutDword(b, value);
  return b;
}

Bytes RegMaskedWrite(uint16_t reg, uint32_t and_mask, uint32_t or_mask, bool io) {
  Bytes b;
  PutWord(b, WriteHeader(reg, io, true));
  PutDword(b, and_mask);
  PutDword(b, or_mask);
  return b;
}

Bytes RegDelay(uint16_t value) {
  Bytes b;
  PutWord(b, 0x8000);
  PutWord(b, value);
  return b;
}

Bytes RegRawEntry(uint16_t header, const Bytes& tail) {
  Bytes b;
  PutWord(b, header);
  b.insert(b.end(), tail.begin(), tail.end());
  return b;
}

Bytes RegisterTable(const std::vector<Bytes>& entries) {
  Bytes b = Concat(entries);
  PutWord(b, 0x0000);
  return b;
}

Bytes PllWrite(uint8_t index, uint32_t value) {
  Bytes b{static_cast<uint8_t>(index & 0x3F)};
  PutDword(b, value);
  return b;
}

Bytes PllMaskedWrite(uint8_t index, uint8_t lane, uint8_t and_byte, uint8_t or_byte) {
  return Bytes{static_cast<uint8_t>(0x40 | (index & 0x3F)), lane, and_byte, or_byte};
}

Bytes PllStep(uint8_t code) { return Bytes{static_cast<uint8_t>(0x80 | (code & 0x3F))}; }

Bytes PllBlock(const std::vector<Bytes>& entries) {
  Bytes b = Concat(entries);
  b.push_back(0x00);
  return b;
}

Bytes ResetEntry(uint8_t init_complete_mask, uint16_t mode_register_value) {
  Bytes b{init_complete_mask};
  PutWord(b, mode_register_value);
  return b;
}

Bytes ResetWait() { return Bytes{0x0F}; }

Bytes MemoryConfigTable(const std::string& text, const std::vector<Bytes>& entries) {
  Bytes b(text.begin(), text.end());
  b.push_back(0x00);
  b.push_back(0xA5);  // the two bytes between the text and the reset block
  b.push_back(0x5A);
  const Bytes block = Concat(entries);
  b.insert(b.end(), block.begin(), block.end());
  b.push_back(0xFF);
  return b;
}

Bytes WithRevision(uint8_t revision, const Bytes& table) {
  Bytes b{revision};
  b.insert(b.end(), table.begin(), table.end());
  return b;
}

InitTablesAt PlaceInitTables(ImageBuilder& image, const InitTablesLayout& layout) {
  InitTablesAt at;
  at.first = layout.first_offset;
  image.PlaceBlob(layout.first_offset - 1u, WithRevision(layout.first_revision, layout.first));
  image.SetHeaderWord(header::kInitBlock1, layout.first_offset);

  at.second = layout.second_offset;
  Bytes chain = WithRevision(layout.second_revision, layout.second);
  for (std::size_t i = 0; i < layout.behind_second.size(); ++i) {
    const int32_t start = layout.second_offset - 1 + static_cast<int32_t>(chain.size());
    (i == 0 ? at.third : at.fourth) = start;
    chain.insert(chain.end(), layout.behind_second[i].begin(), layout.behind_second[i].end());
  }
  chain.push_back(layout.pll_revision);
  at.pll = layout.second_offset - 1 + static_cast<int32_t>(chain.size());
  chain.insert(chain.end(), layout.pll.begin(), layout.pll.end());
  image.PlaceBlob(layout.second_offset - 1u, chain);
  image.SetHeaderWord(header::kInitBlock2, layout.second_offset);
  image.SetHeaderWord(header::kPllInitBlock, static_cast<uint16_t>(at.pll));

  at.memory_config = layout.memory_config_offset;
  at.memory_reset = layout.memory_config_offset +
                    static_cast<int32_t>(ResetBlockOffset(layout.memory_config_text));
  image.PlaceBlob(layout.memory_config_offset - 1u,
                  WithRevision(layout.memory_config_revision,
                               MemoryConfigTable(layout.memory_config_text, layout.reset_entries)));
  image.SetHeaderWord(header::kMemoryConfigTable, layout.memory_config_offset);
  return at;
}

}  // namespace vrx::test
