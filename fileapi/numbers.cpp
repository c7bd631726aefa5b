/*
 * Parses unsigned 32-bit numbers strictly: both entry points choose a base and leave the checks to
 * Parse, which sets `value` only on success.
 */
#include "numbers.h"

#include <charconv>

namespace vrx::fileapi {
namespace {

bool Parse(std::string_view text, int base, uint32_t max, uint32_t& value) {
  if (text.empty()) return false;
  // Wider than the result, so 4294967296 parses here and is then refused by the comparison with
  // max.
  uint64_t v = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, v, base);
  if (ec != std::errc() || ptr != end || v > max) return false;
  value = static_cast<uint32_t>(v);
  return true;
}

}  // namespace

bool ParseNumber(std::string_view text, uint32_t max, uint32_t& value) {
  if (text.starts_with("0x") || text.starts_with("0X")) return Parse(text.substr(2), 16, max, value);
  return Parse(text, 10, max, value);
}

bool ParseHex(std::string_view text, uint32_t& value) {
  // A prefix is refused because from_chars stops at the x of "0x10", short of the end.
  return text.size() <= 8 && Parse(text, 16, 0xFFFFFFFFu, value);
}

}  // namespace vrx::fileapi
