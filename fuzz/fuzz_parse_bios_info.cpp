// Feeds arbitrary files to the BIOS information parser the way the
// operations do: the first 128 KiB in an erased buffer. Sanitizers catch any
// read outside the buffer; the checks below catch texts left unterminated.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "fuzz_platform.h"
#include "image/bios_info.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static vrx::fuzz::QuietPlatform platform;
  static auto image = std::make_unique<vrx::RomImage>();
  static auto info = std::make_unique<vrx::BiosInfo>();
  static auto block = std::make_unique<DiagImageInfo>();

  image->Erase();
  std::memcpy(image->bytes, data, size < vrx::kRomImageSize ? size : vrx::kRomImageSize);
  *info = vrx::BiosInfo{};
  vrx::Context ctx(platform);
  if (!vrx::ParseBiosInfo(ctx, image->bytes, *info).ok()) return 0;

  vrx::fuzz::RequireTerminated(info->text_50);
  vrx::fuzz::RequireTerminated(info->part_number);
  vrx::fuzz::RequireTerminated(info->memory_type);
  vrx::fuzz::RequireTerminated(info->multimedia_bytes);
  vrx::fuzz::RequireTerminated(info->config_text);
  if (info->image_length != image->bytes[2] * 512u) __builtin_trap();

  vrx::FillImageInfo(*info, *block);
  vrx::fuzz::RequireTerminated(block->part_number);
  return 0;
}
