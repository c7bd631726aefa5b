#include "builders/image_builder.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace vrx::test {
namespace {

constexpr uint8_t kPcirSignature[4] = {'P', 'C', 'I', 'R'};
constexpr uint16_t kPcirLength = 0x18;
constexpr uint32_t kClockTableSize = 40;

std::vector<uint8_t> TextBytes(const std::string& text) {
  std::vector<uint8_t> bytes(text.begin(), text.end());
  bytes.push_back(0);
  return bytes;
}

}  // namespace

ImageBuilder::ImageBuilder(const ImageRecipe& recipe) : recipe_(recipe), buffer_(kBufferSize, 0xFF) {
  if (recipe_.length % 512 != 0 || recipe_.length / 512 > 0xFF)
    throw std::out_of_range("image length must be a multiple of 512, at most 255 units");
  if (recipe_.text_50.size() > 16) throw std::out_of_range("text at 0x50 holds 16 bytes");
  Build();
}

void ImageBuilder::Build() {
  std::fill(buffer_.begin(), buffer_.begin() + recipe_.length, 0x00);

  // PCI expansion ROM header.
  SetByte(0x00, 0x55);
  SetByte(0x01, 0xAA);
  SetByte(0x02, static_cast<uint8_t>(recipe_.length / 512));
  SetWord(0x18, recipe_.pcir_offset);
  SetWord(0x48, recipe_.header_offset);
  std::vector<uint8_t> text_50(16, 0);
  std::copy(recipe_.text_50.begin(), recipe_.text_50.end(), text_50.begin());
  PlaceBlob(0x50, text_50);

  // PCI data structure: a display controller, the last image in the ROM.
  const uint32_t pcir = recipe_.pcir_offset;
  PlaceBlob(pcir, {std::begin(kPcirSignature), std::end(kPcirSignature)});
  SetWord(pcir + 4, recipe_.vendor_id);
  SetWord(pcir + 6, recipe_.device_id);
  SetWord(pcir + 10, kPcirLength);
  PlaceBlob(pcir + 13, {0x00, 0x00, 0x03});  // programming interface, subclass, class
  SetWord(pcir + 16, static_cast<uint16_t>(recipe_.length / 512));
  SetByte(pcir + 21, 0x80);

  // BIOS header.
  for (uint32_t i = 0; i < 4; ++i) SetByte(recipe_.header_offset + 2 + i, recipe_.header_bytes[i]);
  SetHeaderWord(header::kPartNumber, recipe_.part_number_offset);
  SetHeaderWord(header::kConfigText, recipe_.config_offset);
  SetHeaderWord(header::kWord28, recipe_.header_word_28);
  SetHeaderWord(header::kWord30, recipe_.header_word_30);
  SetHeaderWord(header::kClockTable, recipe_.clock_table_offset);

  PlaceBlob(recipe_.part_number_offset, TextBytes(recipe_.part_number_text));
  PlaceBlob(recipe_.config_offset, TextBytes(recipe_.config_text));

  const uint32_t clock = recipe_.clock_table_offset;
  PlaceBlob(clock, std::vector<uint8_t>(kClockTableSize, 0));
  SetWord(clock + 8, recipe_.memory_clock);
  SetWord(clock + 10, recipe_.engine_clock);
  SetWord(clock + 26, recipe_.memory_reference);
  SetWord(clock + 38, recipe_.engine_reference);

  if (recipe_.tv) {
    const TvTableRecipe& tv = *recipe_.tv;
    // Bytes the format leaves open hold their own index, so a dump of the
    // table shows where each byte came from.
    std::vector<uint8_t> table(tv.length);
    for (uint32_t i = 0; i < table.size(); ++i) table[i] = static_cast<uint8_t>(i);
    PlaceBlob(tv.offset, table);
    SetByte(tv.offset + 0, '$');
    SetByte(tv.offset + 4, tv.length);
    SetByte(tv.offset + 6, tv.chip);
    SetByte(tv.offset + 7, tv.standard);
    SetByte(tv.offset + 10, tv.supported);
    SetHeaderWord(header::kTvTable, tv.offset);
  } else {
    SetHeaderWord(header::kTvTable, 0);
  }

  if (!recipe_.multimedia.empty()) {
    if (recipe_.multimedia_offset == 0 || recipe_.multimedia.size() > 0xFF)
      throw std::out_of_range("multimedia table needs its length byte before it");
    SetByte(recipe_.multimedia_offset - 1u, static_cast<uint8_t>(recipe_.multimedia.size()));
    PlaceBlob(recipe_.multimedia_offset, recipe_.multimedia);
    SetHeaderWord(header::kMultimedia, recipe_.multimedia_offset);
  } else {
    SetHeaderWord(header::kMultimedia, 0);
  }
}

void ImageBuilder::PlaceBlob(uint32_t offset, const std::vector<uint8_t>& bytes) {
  if (offset > buffer_.size() || bytes.size() > buffer_.size() - offset)
    throw std::out_of_range("blob does not fit in the 128 KiB buffer");
  std::copy(bytes.begin(), bytes.end(), buffer_.begin() + offset);
}

void ImageBuilder::SetByte(uint32_t offset, uint8_t value) { PlaceBlob(offset, {value}); }

void ImageBuilder::SetWord(uint32_t offset, uint16_t value) {
  PlaceBlob(offset, {static_cast<uint8_t>(value & 0xFF), static_cast<uint8_t>(value >> 8)});
}

void ImageBuilder::SetHeaderWord(uint32_t offset, uint16_t value) {
  SetWord(recipe_.header_offset + offset, value);
}

void ImageBuilder::FixChecksum() {
  if (recipe_.length == 0) return;
  const uint32_t spare = recipe_.checksum_byte.value_or(recipe_.length - 1);
  if (spare >= recipe_.length) throw std::out_of_range("checksum byte outside the image");
  uint8_t sum = 0;
  for (uint32_t i = 0; i < recipe_.length; ++i)
    if (i != spare) sum = static_cast<uint8_t>(sum + buffer_[i]);
  buffer_[spare] = static_cast<uint8_t>(0x100 - sum);
}

std::vector<uint8_t> ImageBuilder::Bytes() const {
  return std::vector<uint8_t>(buffer_.begin(), buffer_.begin() + recipe_.length);
}

bool ImageBuilder::WriteFile(const std::string& path) const {
  return WriteFile(path, recipe_.length);
}

bool ImageBuilder::WriteFile(const std::string& path, uint32_t size) const {
  if (size > buffer_.size()) return false;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool written = std::fwrite(buffer_.data(), 1, size, f) == size;
  return std::fclose(f) == 0 && written;
}

}  // namespace vrx::test
