#include "hw/fast_write.h"

#include <cstring>
#include <string>

#include "hw/hw_access.h"
#include "hw/nt_protocol.h"
#include "platform/platform.h"

namespace vrx {
namespace {

constexpr uint32_t kFastWriteRegister = 0xF60;
constexpr uint8_t kFastWriteBit = 0x10;

constexpr int32_t kEscapeCode = 0x7306;
constexpr uint32_t kEscapeRequestKeyPath = 0x110004;
constexpr uint32_t kEscapeInputSize = 16;
constexpr uint32_t kEscapeOutputSize = 1288;
constexpr uint32_t kEscapePathAt = 4;
constexpr std::size_t kKeyPathMax = 255;  // a 256-byte buffer with its NUL

// The display driver's registry key, relative to HKEY_LOCAL_MACHINE; empty
// when the escape fails or the path does not end within the record.
std::string AskDriverKeyPath(Platform& platform) {
  uint8_t in[kEscapeInputSize]{};
  proto::Put32(in, kEscapeInputSize);
  proto::Put32(in + 4, kEscapeRequestKeyPath);
  uint8_t out[kEscapeOutputSize]{};
  proto::Put32(out, kEscapeOutputSize);
  if (!platform.DisplayEscape(kEscapeCode, in, kEscapeInputSize, out, kEscapeOutputSize))
    return {};
  const char* text = reinterpret_cast<const char*>(out + kEscapePathAt);
  const std::size_t room = kEscapeOutputSize - kEscapePathAt;
  const void* nul = std::memchr(text, 0, room);
  if (!nul) return {};
  return std::string(text, static_cast<const char*>(nul) - text);
}

// 9x keeps the switch in the driver family's "VxD" key: the component that
// starts with "Kqz" and everything after it are replaced. Empty when the
// path has no such component to cut at.
std::string NineXKey(const std::string& path) {
  const std::size_t kqz = path.find("Kqz");
  if (kqz == std::string::npos || kqz == 0) return {};
  return path.substr(0, kqz - 1) + "\\VxD";
}

}  // namespace

bool FastWriteEnabled(Context& ctx) {
  return ctx.hw && (ctx.hw->ReadReg8(kFastWriteRegister) & kFastWriteBit) != 0;
}

bool HasFastWriteSwitch(Context& ctx) { return ctx.platform->HasDisplayDriverEscape(); }

int16_t WriteFastWriteSwitch(Context& ctx, uint32_t value) {
  Platform& platform = *ctx.platform;
  const std::string path = AskDriverKeyPath(platform);
  if (path.empty() || path.size() > kKeyPathMax) return 0;
  const std::string key = ctx.is_9x ? NineXKey(path) : path;
  if (key.empty() || key.size() > kKeyPathMax) return 0;
  const char* name = ctx.is_9x ? "AGPFastWrite" : "DisableAGPFW";
  return platform.RegistrySetDword(key, name, value) ? 1 : 0;
}

int16_t SetFastWriteSwitch(Context& ctx) { return WriteFastWriteSwitch(ctx, 1); }

int16_t ClearFastWriteSwitch(Context& ctx) { return WriteFastWriteSwitch(ctx, 0); }

}  // namespace vrx
