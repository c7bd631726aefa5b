// Feeds arbitrary files to the BIOS information parser the way the
// operations do: the first 128 KiB in an erased buffer. Sanitizers catch any
// read outside the buffer; the checks below catch texts left unterminated.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "image/bios_info.h"
#include "platform/platform.h"

namespace {

// ParseBiosInfo only needs a Context; nothing here reaches the platform.
class NoPlatform : public vrx::Platform {
 public:
  uint32_t NowMs() override { return 0; }
  void SleepMs(uint32_t) override {}
  std::tm LocalTime() override { return {}; }
  bool ModulePath(std::string&) override { return false; }
  std::string ShortPath(const std::string& p) override { return p; }
  uint32_t SystemVersion() override { return 0; }
  std::unique_ptr<vrx::File> OpenFile(const std::string&, vrx::FileMode) override { return nullptr; }
  std::unique_ptr<vrx::DriverChannel> OpenDevice(const std::string&, const vrx::DeviceOpen&,
                                                 uint32_t& error) override {
    error = 2;
    return nullptr;
  }
  bool OpenServiceManager() override { return false; }
  void CloseServiceManager() override {}
  bool CreateKernelService(const std::string&, const std::string&) override { return false; }
  bool StartService(const std::string&) override { return false; }
  bool StopService(const std::string&) override { return false; }
  bool DeleteService(const std::string&) override { return false; }
  bool RegistrySetDword(const std::string&, const std::string&, uint32_t) override { return false; }
  bool DisplayEscape(int32_t, const void*, int32_t, void*, int32_t) override { return false; }
  void ShowMessageBox(void*, const std::string&, const std::string&, vrx::MessageIcon) override {}
  std::string SystemErrorText(uint32_t) override { return {}; }
  vrx::PortIo* Ports() override { return nullptr; }
};

template <std::size_t N>
void RequireTerminated(const char (&field)[N]) {
  if (std::memchr(field, 0, N) == nullptr) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static NoPlatform platform;
  static auto image = std::make_unique<vrx::RomImage>();
  static auto info = std::make_unique<vrx::BiosInfo>();
  static auto block = std::make_unique<DiagImageInfo>();

  image->Erase();
  std::memcpy(image->bytes, data, size < vrx::kRomImageSize ? size : vrx::kRomImageSize);
  *info = vrx::BiosInfo{};
  vrx::Context ctx(platform);
  if (vrx::ParseBiosInfo(ctx, image->bytes, *info) != 0) return 0;

  RequireTerminated(info->text_50);
  RequireTerminated(info->part_number);
  RequireTerminated(info->memory_type);
  RequireTerminated(info->multimedia_bytes);
  RequireTerminated(info->config_text);
  if (info->image_length != image->bytes[2] * 512u) __builtin_trap();

  vrx::FillImageInfo(*info, *block);
  RequireTerminated(block->part_number);
  return 0;
}
