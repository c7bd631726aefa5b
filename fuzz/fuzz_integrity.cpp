// The integrity record rebuild on arbitrary images: the input is the
// unedited image, the edited copy differs from it in one byte the input's
// last byte picks. A result, when there is one, is the edited image's byte
// sum, a multiple of 256.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "core/context.h"
#include "fuzz_platform.h"
#include "image/integrity.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static vrx::fuzz::QuietPlatform platform;
  static auto unedited = std::make_unique<vrx::RomImage>();
  static auto edited = std::make_unique<vrx::RomImage>();
  if (size == 0) return 0;

  unedited->Erase();
  std::memcpy(unedited->bytes, data, std::min<size_t>(size, vrx::kRomImageSize));
  std::memcpy(edited->bytes, unedited->bytes, vrx::kRomImageSize);
  const uint32_t length = unedited->bytes[2] * 512u;
  if (length > 0x60) edited->bytes[0x60 + data[size - 1] % (length - 0x60)] ^= 0x5A;

  vrx::Context ctx(platform);
  char message[1024];
  std::memset(message, 0, sizeof message);
  const auto sum = vrx::UpdateIntegrityRecord(ctx, unedited->bytes, edited->bytes, length, message);
  vrx::fuzz::RequireTerminated(message, sizeof message);
  if (sum) {
    uint16_t s = 0;
    for (uint32_t i = 0; i < length; ++i) s = static_cast<uint16_t>(s + edited->bytes[i]);
    if (s != *sum || (*sum & 0xFF) != 0) __builtin_trap();
  }
  return 0;
}
