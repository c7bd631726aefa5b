// Request codes and error numbers shared by the simulated access drivers.
#pragma once

#include <cstdint>
#include <cstring>

namespace vrx::sim {

// System error numbers the drivers report through LastError.
inline constexpr uint32_t kErrorGenFailure = 31;        // the device stopped answering
inline constexpr uint32_t kErrorInvalidParameter = 87;  // malformed request
inline constexpr uint32_t kErrorNotEnoughMemory = 8;    // no room for a mapping

// Configuration-service functions, numbered as the 9x driver's control
// codes (the NT driver takes 0xB104 plus the same number).
struct ConfigFunction {
  enum Kind { kUnknown, kSnapshot, kRead, kWrite };
  Kind kind = kUnknown;
  unsigned bits = 0;
};

inline ConfigFunction DecodeConfigFunction(uint32_t n) {
  switch (n) {
    case 3: return {ConfigFunction::kSnapshot, 0};
    case 4: return {ConfigFunction::kRead, 8};
    case 5: return {ConfigFunction::kRead, 16};
    case 6: return {ConfigFunction::kRead, 32};
    case 7: return {ConfigFunction::kWrite, 8};
    case 8: return {ConfigFunction::kWrite, 16};
    case 9: return {ConfigFunction::kWrite, 32};
  }
  return {};
}

// A configuration access must be naturally aligned inside the header.
inline bool ConfigAccessValid(unsigned bits, uint32_t reg) {
  return reg < 256 && reg % (bits / 8) == 0;
}

inline uint32_t LoadWord(const void* buffer, uint32_t at) {
  uint32_t v;
  std::memcpy(&v, static_cast<const uint8_t*>(buffer) + at, 4);
  return v;
}

inline void StoreWord(void* buffer, uint32_t at, uint32_t v) {
  std::memcpy(static_cast<uint8_t*>(buffer) + at, &v, 4);
}

}  // namespace vrx::sim
