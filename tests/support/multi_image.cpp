#include "support/multi_image.h"

#include <algorithm>

namespace vrx::test {

std::vector<uint8_t> SecondImage(uint32_t size, uint8_t seed) {
  std::vector<uint8_t> bytes(size);
  for (uint32_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + (i >> 9) + seed);
  if (size >= 3) bytes[0] = 0x55, bytes[1] = 0xAA, bytes[2] = static_cast<uint8_t>(size / 512);
  return bytes;
}

std::vector<uint8_t> Joined(std::vector<uint8_t> first, const std::vector<uint8_t>& rest) {
  first.insert(first.end(), rest.begin(), rest.end());
  return first;
}

std::vector<uint8_t> Slice(const std::vector<uint8_t>& bytes, std::size_t from, std::size_t n) {
  if (from >= bytes.size()) return {};
  return {bytes.begin() + from, bytes.begin() + std::min(bytes.size(), from + n)};
}

std::vector<uint8_t> LongOptionRom(std::vector<uint8_t> file, std::size_t size) {
  const std::size_t first = file.size();
  file.resize(size, 0xFF);
  file[first] = 0x55;
  file[first + 1] = 0xAA;
  file[first + 2] = 0x10;
  return file;
}

}  // namespace vrx::test
