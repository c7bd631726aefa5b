// Runs the table information operation on arbitrary image files: the file
// comes from memory, the adapter is a back end that answers every read with
// 0. Sanitizers catch reads past the image; the checks below catch reply
// texts left unterminated.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "core/context.h"
#include "entry/operations.h"
#include "hw/backend.h"
#include "hw/hw_access.h"
#include "platform/platform.h"

namespace {

class MemoryFile : public vrx::File {
 public:
  MemoryFile(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  size_t Read(void* buffer, size_t length) override {
    const size_t n = std::min(length, size_ - at_);
    std::memcpy(buffer, data_ + at_, n);
    at_ += n;
    return n;
  }
  size_t Write(const void*, size_t) override { return 0; }
  bool Close() override { return true; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

class InputPlatform : public vrx::Platform {
 public:
  const uint8_t* data = nullptr;
  size_t size = 0;

  uint32_t NowMs() override { return 0; }
  void SleepMs(uint32_t) override {}
  std::tm LocalTime() override { return {}; }
  bool ModulePath(std::string&) override { return false; }
  std::string ShortPath(const std::string& p) override { return p; }
  uint32_t SystemVersion() override { return 0; }
  std::unique_ptr<vrx::File> OpenFile(const std::string&, vrx::FileMode mode) override {
    if (mode != vrx::FileMode::kRead) return nullptr;
    return std::make_unique<MemoryFile>(data, size);
  }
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

class ZeroBackend : public vrx::Backend {
 public:
  uint32_t ReadRegister(unsigned, uint32_t) override { return 0; }
  void WriteRegister(unsigned, uint32_t, uint32_t) override {}
  uint32_t ReadIo(unsigned, uint32_t) override { return 0; }
  void WriteIo(unsigned, uint32_t, uint32_t) override {}
  int16_t ReadPciConfig(unsigned, uint32_t, uint32_t& out) override {
    out = 0;
    return 0;
  }
  int16_t WritePciConfig(unsigned, uint32_t, uint32_t) override { return 0; }
  int16_t PciConfigRequest(uint32_t, uint32_t, uint32_t, uint8_t*, uint32_t) override {
    return 2;
  }
  std::unique_ptr<vrx::MemoryWindow> MapRom(uint32_t, uint32_t&) override { return nullptr; }
};

template <std::size_t N>
void RequireTerminated(const char (&field)[N]) {
  if (std::memchr(field, 0, N) == nullptr) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static InputPlatform platform;
  static auto request = std::make_unique<DiagRequest>();
  static auto reply = std::make_unique<DiagReply>();
  platform.data = data;
  platform.size = size;

  vrx::Context ctx(platform);
  ctx.hw = std::make_unique<vrx::HwAccess>(ctx, std::make_unique<ZeroBackend>());
  // The last byte picks the adapter's layout: wide-range family or not.
  if (size > 0 && (data[size - 1] & 1)) ctx.adapter.flags[vrx::FamilyB] = 1;

  std::memset(request.get(), 0, sizeof *request);
  std::memcpy(request->image_path, "image.rom", 10);
  std::memset(reply.get(), 0, sizeof *reply);
  vrx::TableInformationOperation(ctx, nullptr, *request, *reply);

  RequireTerminated(reply->message);
  RequireTerminated(reply->tv_table_bytes);
  RequireTerminated(reply->tv_out_chip);
  RequireTerminated(reply->tv_standards_supported);
  RequireTerminated(reply->tv_standard_default);
  RequireTerminated(reply->multimedia_bytes);
  RequireTerminated(reply->chip_config_text);
  return 0;
}
