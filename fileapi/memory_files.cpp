/*
 * Keeps whole files as byte vectors in a map from name to contents, and hands out File objects
 * that work on that map directly. OpenFile gives a writer for write mode and otherwise a reader,
 * or null when the name is not in the map. Both refer to the platform's storage instead of copying
 * it, so the platform must outlive them.
 */
#include "memory_files.h"

#include <algorithm>

namespace vrx::fileapi {
namespace {

class MemoryReader : public File {
 public:
  explicit MemoryReader(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}
  std::size_t Read(void* buffer, std::size_t length) override {
    // At the end of the bytes n is 0. The subtraction relies on the vector not shrinking while the
    // reader is open.
    const std::size_t n = std::min(length, bytes_.size() - at_);
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(at_), n, static_cast<uint8_t*>(buffer));
    at_ += n;
    return n;
  }
  std::size_t Write(const void*, std::size_t) override { return 0; }
  bool Close() override { return true; }
  bool Discard() override { return false; }

 private:
  // Refers to the map's own entry: adding other names leaves it valid, erasing this one does not.
  const std::vector<uint8_t>& bytes_;
  std::size_t at_ = 0;
};

class MemoryWriter : public File {
 public:
  MemoryWriter(std::map<std::string, std::vector<uint8_t>>& files, std::string name)
      : files_(files), name_(std::move(name)) {
    // Opening creates or empties the entry at once, so a file that gets no Write still exists with
    // no bytes.
    files_[name_].clear();
  }
  std::size_t Read(void*, std::size_t) override { return 0; }
  std::size_t Write(const void* buffer, std::size_t length) override {
    const auto* b = static_cast<const uint8_t*>(buffer);
    files_[name_].insert(files_[name_].end(), b, b + length);
    return length;
  }
  bool Close() override { return true; }
  bool Discard() override { return files_.erase(name_) == 1; }

 private:
  std::map<std::string, std::vector<uint8_t>>& files_;
  std::string name_;
};

}  // namespace

void MemoryFilesPlatform::Put(const std::string& name, std::vector<uint8_t> bytes) {
  files_[name] = std::move(bytes);
}

const std::vector<uint8_t>* MemoryFilesPlatform::Get(const std::string& name) const {
  const auto it = files_.find(name);
  return it == files_.end() ? nullptr : &it->second;
}

std::unique_ptr<File> MemoryFilesPlatform::OpenFile(const std::string& path, FileMode mode) {
  if (mode == FileMode::kWrite) return std::make_unique<MemoryWriter>(files_, path);
  const auto it = files_.find(path);
  if (it == files_.end()) return nullptr;
  return std::make_unique<MemoryReader>(it->second);
}

}  // namespace vrx::fileapi
