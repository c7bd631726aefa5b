// Builds well-formed video BIOS images for tests and for the sample images.
// It writes bytes straight from the image format, never through the
// library's parser, so a test can compare what the parser reads with what
// was put in. Every default below can be changed before building; other
// structures (init blocks, PLL blocks, memory config tables, the integrity
// record) are put in with PlaceBlob and pointed at with SetHeaderWord.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vrx::test {

constexpr uint32_t kBufferSize = 0x20000;  // the 128 KiB image buffer

// Offsets inside the BIOS header of the words the system follows.
namespace header {
constexpr uint32_t kInitBlock1 = 12;
constexpr uint32_t kIntegrityRecord = 14;
constexpr uint32_t kPartNumber = 18;
constexpr uint32_t kConfigText = 20;
constexpr uint32_t kWord28 = 28;
constexpr uint32_t kWord30 = 30;
constexpr uint32_t kClockTable = 48;
constexpr uint32_t kTvTable = 50;
constexpr uint32_t kMultimedia = 56;
constexpr uint32_t kPllInitBlock = 70;
constexpr uint32_t kMemoryConfigTable = 72;
constexpr uint32_t kInitBlock2 = 78;
constexpr uint32_t kSize = 80;  // bytes the builder reserves for the header
}  // namespace header

struct TvTableRecipe {
  uint16_t offset = 0x0440;
  uint8_t length = 16;      // byte 4; the table occupies `length` bytes
  uint8_t chip = 'T';       // byte 6: 'T' chip fitted, 'N' none
  uint8_t standard = 0x02;  // byte 7: default standard in the low nibble
  uint8_t supported = 0x03; // byte 10: bit k = standard k + 1 supported
};

struct ImageRecipe {
  // Image length in bytes, a multiple of 512; byte 2 holds length / 512.
  // The image's own bytes are 0 unless something is put there; the rest of
  // the 128 KiB buffer is 0xFF, as in a buffer an image was read into.
  uint32_t length = 0xC000;
  uint16_t vendor_id = 0x1E5A;
  uint16_t device_id = 0x7A10;

  uint16_t pcir_offset = 0x0100;
  uint16_t header_offset = 0x0200;
  std::array<uint8_t, 4> header_bytes{0x01, 0x02, 0x03, 0x04};  // header bytes 2..5
  uint16_t header_word_28 = 0x2801;
  uint16_t header_word_30 = 0x3002;

  // Up to 16 bytes at 0x50; shorter texts are padded with 0 bytes.
  std::string text_50 = "2026/01/05 10:30";

  uint16_t part_number_offset = 0x0300;
  std::string part_number_text = "VRX 113-7A100-101 ROM";  // written with its terminator
  uint16_t config_offset = 0x0340;
  std::string config_text = "VRX7A10 N4 DDS1 32M";       // written with its terminator

  uint16_t clock_table_offset = 0x0400;
  uint16_t memory_clock = 16600;      // +8, 10 kHz units
  uint16_t engine_clock = 18300;      // +10
  uint16_t memory_reference = 2700;   // +26
  uint16_t engine_reference = 2700;   // +38

  std::optional<TvTableRecipe> tv = TvTableRecipe{};  // nullopt: header word 50 = 0

  // The multimedia table; its length byte sits just before it. Empty: no
  // table (header word 56 = 0).
  uint16_t multimedia_offset = 0x0461;
  std::vector<uint8_t> multimedia{0x10, 0x21, 0x32, 0x43, 0x54, 0x65,
                                  0x76, 0x87, 0x98, 0xA9, 0xBA, 0xCB};

  // The spare byte FixChecksum adjusts; unset: the last byte of the image.
  std::optional<uint32_t> checksum_byte;
};

class ImageBuilder {
 public:
  explicit ImageBuilder(const ImageRecipe& recipe = ImageRecipe{});

  const ImageRecipe& recipe() const { return recipe_; }

  // Raw writes anywhere in the 128 KiB buffer (also past the image's end).
  // A write that does not fit throws std::out_of_range.
  void PlaceBlob(uint32_t offset, const std::vector<uint8_t>& bytes);
  void SetByte(uint32_t offset, uint8_t value);
  void SetWord(uint32_t offset, uint16_t value);  // little-endian
  // A word of the BIOS header, by its offset inside the header.
  void SetHeaderWord(uint32_t offset, uint16_t value);

  // Makes the 8-bit sum of the image's bytes 0 through the spare byte.
  void FixChecksum();

  uint8_t Byte(uint32_t offset) const { return buffer_.at(offset); }
  // The image: its first recipe().length bytes, as a file holds it.
  std::vector<uint8_t> Bytes() const;
  // The whole 128 KiB buffer: the image, then 0xFF.
  const std::vector<uint8_t>& Buffer() const { return buffer_; }

  // Writes Bytes() (or its first `size` bytes) to a file; false on failure.
  bool WriteFile(const std::string& path) const;
  bool WriteFile(const std::string& path, uint32_t size) const;

 private:
  void Build();

  ImageRecipe recipe_;
  std::vector<uint8_t> buffer_;
};

}  // namespace vrx::test
