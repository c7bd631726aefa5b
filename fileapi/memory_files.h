// A platform without hardware whose files are held in memory, by name, and
// whose clock is the time its caller gives: the web page has no file
// system and no clock of the library's, and the image it opens arrives as
// bytes.
#pragma once

#include <cstdint>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/no_hardware_platform.h"

namespace vrx::fileapi {

class MemoryFilesPlatform : public NoHardwarePlatform {
 public:
  explicit MemoryFilesPlatform(const std::tm& now) : now_(now) {}

  void Put(const std::string& name, std::vector<uint8_t> bytes);
  // Null when no file of that name was put or written.
  const std::vector<uint8_t>* Get(const std::string& name) const;

  // Reading a name never put fails as a missing file does; writing replaces
  // the file.
  std::unique_ptr<File> OpenFile(const std::string& path, FileMode mode) override;
  std::tm LocalTime() override { return now_; }

 private:
  std::tm now_;
  std::map<std::string, std::vector<uint8_t>> files_;
};

}  // namespace vrx::fileapi
