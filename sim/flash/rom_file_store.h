// The board's `rom` file as the part's own storage (`persist 1`). Every cell
// the part changes reaches the file at once, through a shared mapping, so a
// process killed in the middle of a flash leaves the file exactly as the
// part was at that moment. The file is left alone until the first change;
// then it takes the part's whole contents and size.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vrx::sim {

class RomFileStore {
 public:
  // Null when the file cannot be opened for writing.
  static std::unique_ptr<RomFileStore> Open(const std::string& path);
  ~RomFileStore();
  RomFileStore(const RomFileStore&) = delete;
  RomFileStore& operator=(const RomFileStore&) = delete;

  // Before the first Put: the contents the file takes. False on failure
  // (the store then stays unused).
  bool Start(const std::vector<uint8_t>& contents);
  bool started() const { return view_ != nullptr; }
  void Put(uint32_t offset, uint8_t value) {
    if (view_ && offset < size_) view_[offset] = value;
  }

 private:
  struct Handles;
  RomFileStore(std::string path, std::unique_ptr<Handles> handles);

  std::string path_;
  std::unique_ptr<Handles> handles_;
  uint8_t* view_ = nullptr;
  uint32_t size_ = 0;
};

}  // namespace vrx::sim
