// Image editing with the request's edit fields taken from the input: the
// first bytes fill DiagRequest from the part number to the apply flags, the
// next 32 answer the adapter's register and I/O reads (clock synthesis needs
// a reference divider other than 0), the rest is the image, in a heap buffer
// of exactly 128 KiB. A refused edit leaves the image as it was; an accepted
// one sums to 0 modulo 256 and leaves the buffer past the image as it was.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/context.h"
#include "edit/edit_image.h"
#include "fuzz_platform.h"
#include "hw/hw_access.h"

namespace {

constexpr size_t kEditStart = offsetof(DiagRequest, new_part_number);
constexpr size_t kEditEnd = offsetof(DiagRequest, reserved_4260);
constexpr size_t kEditBytes = kEditEnd - kEditStart;
constexpr size_t kAnswerBytes = vrx::fuzz::AnswerBackend::kBytes;
constexpr size_t kImageStart = kEditBytes + kAnswerBytes;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static vrx::fuzz::QuietPlatform platform;
  static auto request = std::make_unique<DiagRequest>();
  static auto image = std::make_unique<vrx::RomImage>();
  static std::vector<uint8_t> before(vrx::kRomImageSize);
  static uint8_t answers[kAnswerBytes];
  if (size < kImageStart) return 0;

  std::memset(request.get(), 0, sizeof *request);
  std::memcpy(reinterpret_cast<uint8_t*>(request.get()) + kEditStart, data, kEditBytes);
  // The entry point terminates the texts before any operation sees them.
  request->new_part_number[sizeof request->new_part_number - 1] = '\0';
  request->tv_standard_text[sizeof request->tv_standard_text - 1] = '\0';
  request->multimedia_text[sizeof request->multimedia_text - 1] = '\0';

  std::memcpy(answers, data + kEditBytes, kAnswerBytes);
  image->Erase();
  std::memcpy(image->bytes, data + kImageStart,
              std::min<size_t>(size - kImageStart, vrx::kRomImageSize));
  std::memcpy(before.data(), image->bytes, before.size());
  const uint32_t length = image->bytes[2] * 512u;

  vrx::Context ctx(platform);
  ctx.hw = std::make_unique<vrx::HwAccess>(ctx, std::make_unique<vrx::fuzz::AnswerBackend>(answers));
  std::string report;
  const vrx::Result edited = vrx::EditImage(ctx, image->bytes, length, *request, report);
  const int16_t status = edited.status;

  // Both texts still fit the reply's 1024-byte message.
  if (edited.text.size() > 1023 || report.size() > 1023) __builtin_trap();
  if (status != 0 && edited.text.empty()) __builtin_trap();
  if (status != 0 && std::memcmp(before.data(), image->bytes, before.size()) != 0)
    __builtin_trap();
  if (status == 0) {
    uint8_t sum = 0;
    for (uint32_t i = 0; i < length; ++i) sum = static_cast<uint8_t>(sum + image->bytes[i]);
    if (sum != 0) __builtin_trap();
    // What the buffer holds past the image (a file's second image) is not the edit's.
    if (std::memcmp(before.data() + length, image->bytes + length, before.size() - length) != 0)
      __builtin_trap();
  }
  if (ctx.pll_edit_pass != 0) __builtin_trap();
  return 0;
}
