/*
 * Wraps a C stream as a File that remembers its path, so that closing can consult the planted
 * failures and discarding can remove the file. OpenRegularFile decides which paths are accepted.
 */
#include "platform/stdio_file.h"

#include <cstdio>

#include "platform/file_faults.h"
#include "platform/regular_file.h"

namespace vrx {
namespace {

class StdioFile : public File {
 public:
  StdioFile(std::FILE* f, std::string path) : file_(f), path_(std::move(path)) {}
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
    // fclose runs first, so a planted failure still releases the stream.
    const bool ok = std::fclose(file_) == 0 && !FileStepFails(FileStep::kClose, path_);
    file_ = nullptr;
    return ok;
  }
  bool Discard() override {
    // Closed before removal, since Windows refuses to delete an open stream's file; after an
    // earlier Close this does nothing.
    Close();
    return std::remove(path_.c_str()) == 0;
  }

 private:
  std::FILE* file_;
  std::string path_;
};

}  // namespace

std::unique_ptr<File> OpenStdioFile(const std::string& path, FileMode mode) {
  std::FILE* f = OpenRegularFile(path, mode);
  if (f == nullptr) return nullptr;
  return std::make_unique<StdioFile>(f, path);
}

}  // namespace vrx
