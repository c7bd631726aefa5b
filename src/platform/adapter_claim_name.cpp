#include <cstdint>
#include <cstdio>

#include "platform/adapter_claim.h"

namespace vrx {

// 64-bit FNV-1a: stable across builds and systems, which is all a lock
// name needs; two programs must derive the same name from the same key.
std::string HashedClaimName(const std::string& kind, const std::string& key) {
  uint64_t hash = 0xcbf29ce484222325ull;
  for (unsigned char c : key) {
    hash ^= c;
    hash *= 0x100000001b3ull;
  }
  char digits[17];
  std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(hash));
  return kind + "-" + digits;
}

}  // namespace vrx
