// The integrity record rebuild on arbitrary images. The input is the
// unedited image; its last four bytes also steer the run. Unless their bit 0
// is set, a valid record is stamped into the image first, by the test
// suite's own builder, so that mutations get past the proof of an intact
// original and reach the rebuild; with it set, the record stays as the
// input has it. The edited copy differs from the unedited one in one byte
// the same four bytes pick. A result, when there is one, is the edited
// image's byte sum, a multiple of 256, and the record it wrote carries the
// hash that the format gives.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "builders/integrity_stamp.h"
#include "core/context.h"
#include "fuzz_platform.h"
#include "image/integrity.h"

namespace {

constexpr uint32_t kFirstEditable = 0x60;  // past the header pointer and the edit date

struct Controls {
  bool stamp;     // stamp a valid record before the call
  uint32_t pick;  // which byte the edit changes
  uint8_t flip;   // the bits it flips, never none
};

Controls ControlsOf(const uint8_t* data, size_t size) {
  uint32_t c = 0;
  for (size_t i = size > 4 ? size - 4 : 0; i < size; ++i) c = c << 8 | data[i];
  return Controls{(c & 1) == 0, c >> 8, static_cast<uint8_t>(((c >> 1) & 0x7F) | 0x80)};
}

// Both stored hashes of a rebuilt record equal the format's hash of the
// edited image with its record cleared. Checked where the record lies
// wholly inside the hashed bytes and clear of the date the rebuild writes.
void RequireFormatHash(const std::vector<uint8_t>& unedited, const vrx::RomImage& edited,
                       uint32_t length) {
  static std::vector<uint8_t> cleared(vrx::kRomImageSize);
  const uint32_t record = vrx::test::RecordOffset(unedited);
  if (record < kFirstEditable || record + 64 > length) return;
  std::memcpy(cleared.data(), edited.bytes, vrx::kRomImageSize);
  vrx::test::ClearRecord(cleared, record);
  const uint32_t hash = vrx::test::FormatHash(cleared.data(), length);
  uint32_t first = 0, second = 0;
  std::memcpy(&first, edited.bytes + record, 4);
  std::memcpy(&second, edited.bytes + record + 32, 4);
  if (first != hash || second != hash) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static vrx::fuzz::QuietPlatform platform;
  static std::vector<uint8_t> unedited(vrx::kRomImageSize);
  static auto edited = std::make_unique<vrx::RomImage>();
  if (size == 0) return 0;

  std::memset(unedited.data(), 0xFF, unedited.size());
  std::memcpy(unedited.data(), data, std::min<size_t>(size, vrx::kRomImageSize));
  const uint32_t length = unedited[2] * 512u;
  const Controls controls = ControlsOf(data, size);
  if (controls.stamp) vrx::test::StampIntegrityRecord(unedited, length);

  std::memcpy(edited->bytes, unedited.data(), vrx::kRomImageSize);
  if (length > kFirstEditable)
    edited->bytes[kFirstEditable + controls.pick % (length - kFirstEditable)] ^= controls.flip;

  vrx::Context ctx(platform);
  char message[1024];
  std::memset(message, 0, sizeof message);
  const auto sum = vrx::UpdateIntegrityRecord(ctx, unedited.data(), edited->bytes, length, message);
  vrx::fuzz::RequireTerminated(message, sizeof message);
  if (!sum) return 0;
  if (vrx::test::FormatSum(edited->bytes, length) != *sum || (*sum & 0xFF) != 0) __builtin_trap();
  RequireFormatHash(unedited, *edited, length);
  return 0;
}
