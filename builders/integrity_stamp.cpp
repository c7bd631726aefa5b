#include "builders/integrity_stamp.h"

#include <cstring>

namespace vrx::test {
namespace {

void Put32(std::vector<uint8_t>& image, uint32_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) image[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

uint32_t FormatHash(const uint8_t* image, uint32_t length) {
  uint32_t h = 0;
  for (uint32_t i = 0; i < length; ++i) h = ((h << 1) | (h >> 31)) ^ image[i];
  return h;
}

uint16_t FormatSum(const uint8_t* image, uint32_t length) {
  uint32_t s = 0;
  for (uint32_t i = 0; i < length; ++i) s += image[i];
  return static_cast<uint16_t>(s);
}

uint32_t RecordOffset(const std::vector<uint8_t>& image) {
  const uint32_t header = image[0x48] | image[0x49] << 8;
  return image[header + 14] | image[header + 15] << 8;
}

void ClearRecord(std::vector<uint8_t>& image, uint32_t record) {
  for (uint32_t k = 0; k < 64; k += 8) {
    Put32(image, record + k, 0);
    Put32(image, record + k + 4, 0xFFFFFFFFu);
  }
}

bool StampIntegrityRecord(std::vector<uint8_t>& image, uint32_t length) {
  const uint32_t record = RecordOffset(image);
  ClearRecord(image, record);
  const uint32_t h = FormatHash(image.data(), length);
  Put32(image, record + 0, h);
  Put32(image, record + 32, h);
  // Both copies of the balance byte and the sum byte sit 32 bytes apart, so
  // they cancel in the hash; only the sum has to come out right.
  // The parity pair (1 at +10, 2 at +11) cancels in the hash as well and
  // makes an odd sum even.
  uint16_t base = FormatSum(image.data(), length);
  if (base & 1) {
    image[record + 10] = 1;
    image[record + 11] = 2;
    base = static_cast<uint16_t>(base + 3);
  }
  for (uint32_t high = 0; high < 256; ++high) {
    for (uint32_t balance = 0; balance < 256; ++balance) {
      const uint16_t total = static_cast<uint16_t>(base + 2 * high + 2 * balance);
      if (total == (high << 8)) {
        image[record + 8] = image[record + 40] = static_cast<uint8_t>(balance);
        image[record + 9] = image[record + 41] = static_cast<uint8_t>(high);
        return true;
      }
    }
  }
  return false;
}

void TuneRebuildSum(std::vector<uint8_t>& image, uint32_t length, const char* date,
                    uint16_t target, uint32_t pairs_at, uint32_t parity_at) {
  const uint32_t record = RecordOffset(image);
  auto pair = [&](uint32_t i, uint8_t v) { image[pairs_at + 64 * i] = image[pairs_at + 64 * i + 32] = v; };
  auto start_sum = [&] {
    std::vector<uint8_t> rebuilt = image;
    ClearRecord(rebuilt, record);
    std::memcpy(&rebuilt[0x50], date, 16);
    const uint32_t h = FormatHash(rebuilt.data(), length);
    uint32_t sum = FormatSum(rebuilt.data(), length);
    for (int i = 0; i < 4; ++i) sum += 2 * ((h >> (8 * i)) & 0xFF);
    return static_cast<uint16_t>(sum);
  };
  for (uint32_t i = 0; i < 160; ++i) pair(i, 0);
  // The pairs move the sum in steps of two; one lone byte sets its parity
  // (the hash copies count twice, so they never change it).
  if ((start_sum() ^ target) & 1) image[parity_at] ^= 1;
  uint32_t remaining = static_cast<uint16_t>(target - start_sum()) / 2u;
  for (uint32_t i = 0; remaining > 0; ++i) {
    const uint8_t v = static_cast<uint8_t>(remaining > 255 ? 255 : remaining);
    pair(i, v);
    remaining -= v;
  }
}

std::vector<uint8_t> MinimalImage(uint32_t length, uint32_t record) {
  std::vector<uint8_t> image(0x20000, 0xFF);
  for (uint32_t i = 0; i < length; ++i) image[i] = static_cast<uint8_t>(i * 7 + 3);
  image[0] = 0x55;
  image[1] = 0xAA;
  image[2] = static_cast<uint8_t>(length / 512);
  image[0x48] = 0x00;
  image[0x49] = 0x01;
  image[0x100 + 14] = static_cast<uint8_t>(record);
  image[0x100 + 15] = static_cast<uint8_t>(record >> 8);
  return image;
}

}  // namespace vrx::test
