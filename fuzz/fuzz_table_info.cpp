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
#include "fuzz_platform.h"
#include "hw/hw_access.h"
#include "operations/operations.h"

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
  bool Discard() override { return true; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

// Every file opened for reading is the input.
class InputPlatform : public vrx::fuzz::QuietPlatform {
 public:
  const uint8_t* data = nullptr;
  size_t size = 0;

  std::unique_ptr<vrx::File> OpenFile(const std::string&, vrx::FileMode mode) override {
    if (mode != vrx::FileMode::kRead) return nullptr;
    return std::make_unique<MemoryFile>(data, size);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static InputPlatform platform;
  static auto request = std::make_unique<DiagRequest>();
  static auto reply = std::make_unique<DiagReply>();
  platform.data = data;
  platform.size = size;

  vrx::Context ctx(platform);
  ctx.hw = std::make_unique<vrx::HwAccess>(ctx, std::make_unique<vrx::fuzz::ZeroBackend>());
  // The last byte picks the adapter's layout: wide-range family or not.
  if (size > 0 && (data[size - 1] & 1)) ctx.adapter.flags[vrx::FamilyB] = 1;

  std::memset(request.get(), 0, sizeof *request);
  std::memcpy(request->image_path, "image.rom", 10);
  std::memset(reply.get(), 0, sizeof *reply);
  vrx::TableInformationOperation(ctx, nullptr, *request, *reply);

  vrx::fuzz::RequireTerminated(reply->message);
  vrx::fuzz::RequireTerminated(reply->tv_table_bytes);
  vrx::fuzz::RequireTerminated(reply->tv_out_chip);
  vrx::fuzz::RequireTerminated(reply->tv_standards_supported);
  vrx::fuzz::RequireTerminated(reply->tv_standard_default);
  vrx::fuzz::RequireTerminated(reply->multimedia_bytes);
  vrx::fuzz::RequireTerminated(reply->chip_config_text);
  return 0;
}
