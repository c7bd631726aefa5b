#include "long_source.h"

#include "core/rom_image.h"
#include "file_size.h"

namespace vrx::fileapi {

bool SplitLongSource(Platform& platform, const std::string& path, MemoryFilesPlatform& head,
                     std::vector<uint8_t>& tail) {
  std::unique_ptr<File> file = platform.OpenFile(path, FileMode::kRead);
  if (!file) return false;
  std::vector<uint8_t> bytes;
  uint8_t chunk[4096];
  // One chunk past the bound tells a file that is too long to be inspected.
  for (std::size_t n; bytes.size() <= kLargestInspectedFile &&
                      (n = file->Read(chunk, sizeof chunk)) > 0;)
    bytes.insert(bytes.end(), chunk, chunk + n);
  file->Close();
  if (bytes.size() <= kRomImageSize || bytes.size() > kLargestInspectedFile) return false;
  tail.assign(bytes.begin() + kRomImageSize, bytes.end());
  bytes.resize(kRomImageSize);
  head.Put(path, std::move(bytes));
  return true;
}

}  // namespace vrx::fileapi
