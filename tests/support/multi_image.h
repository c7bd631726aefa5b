// Files of more than one image, as option ROMs with a second image (or a
// network card's, larger than any flash part) are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vrx::test {

// `size` bytes of a second image: its own 55 AA header and a pattern that
// `seed` makes differ from any other.
std::vector<uint8_t> SecondImage(uint32_t size, uint8_t seed);

// `first`, then `rest`.
std::vector<uint8_t> Joined(std::vector<uint8_t> first, const std::vector<uint8_t>& rest);

// `n` bytes of `bytes` from `from`, fewer where it ends first.
std::vector<uint8_t> Slice(const std::vector<uint8_t>& bytes, std::size_t from, std::size_t n);

// `first_image`, then a second image's header, padded with 0xFF to `size`.
std::vector<uint8_t> LongOptionRom(std::vector<uint8_t> first_image, std::size_t size);

}  // namespace vrx::test
