#include "platform/stdio_file.h"

#include <cstdio>

namespace vrx {
namespace {

class StdioFile : public File {
 public:
  explicit StdioFile(std::FILE* f) : file_(f) {}
  ~StdioFile() override {
    if (file_ != nullptr) std::fclose(file_);
  }
  std::size_t Read(void* buffer, std::size_t length) override {
    return file_ == nullptr ? 0 : std::fread(buffer, 1, length, file_);
  }
  std::size_t Write(const void* buffer, std::size_t length) override {
    return file_ == nullptr ? 0 : std::fwrite(buffer, 1, length, file_);
  }
  bool Close() override {
    if (file_ == nullptr) return false;
    const bool ok = std::fclose(file_) == 0;
    file_ = nullptr;
    return ok;
  }

 private:
  std::FILE* file_;
};

}  // namespace

std::unique_ptr<File> OpenStdioFile(const std::string& path, FileMode mode) {
  std::FILE* f = std::fopen(path.c_str(), mode == FileMode::kRead ? "rb" : "wb");
  if (f == nullptr) return nullptr;
  return std::make_unique<StdioFile>(f);
}

}  // namespace vrx
