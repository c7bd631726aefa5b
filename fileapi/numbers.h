// Numbers on the command line: decimal, or hexadecimal with 0x.
#pragma once

#include <cstdint>
#include <string_view>

namespace vrx::fileapi {

// Decimal or 0x-hexadecimal, at most `max`.
bool ParseNumber(std::string_view text, uint32_t max, uint32_t& value);
// Hexadecimal digits only (no prefix), at most 8 of them.
bool ParseHex(std::string_view text, uint32_t& value);

}  // namespace vrx::fileapi
