/*
 * Keeps a ROM image in an existing file through a shared memory mapping, with one implementation
 * for Windows and one for POSIX. Open only acquires the file; Start sizes it, maps it and copies
 * the contents in. Setting `view_` is what makes Put take effect, so it happens only once the
 * mapping has succeeded. The destructor releases whatever was acquired, even if Start never ran.
 */
#include "sim/flash/rom_file_store.h"

#include <cstring>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace vrx::sim {

#ifdef _WIN32

// The two empty values differ because CreateFileA reports failure as INVALID_HANDLE_VALUE but
// CreateFileMappingA as null.
struct RomFileStore::Handles {
  HANDLE file = INVALID_HANDLE_VALUE;
  HANDLE mapping = nullptr;
};

std::unique_ptr<RomFileStore> RomFileStore::Open(const std::string& path) {
  auto handles = std::make_unique<Handles>();
  // OPEN_EXISTING makes a missing file a failure instead of creating it.
  handles->file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handles->file == INVALID_HANDLE_VALUE) return nullptr;
  return std::unique_ptr<RomFileStore>(new RomFileStore(path, std::move(handles)));
}

bool RomFileStore::Start(const std::vector<uint8_t>& contents) {
  // A repeated call reports success without copying again; empty contents fail, since a
  // zero-length file cannot be mapped.
  if (view_ || contents.empty()) return view_ != nullptr;
  const DWORD size = static_cast<DWORD>(contents.size());
  LARGE_INTEGER end;
  end.QuadPart = size;
  if (!SetFilePointerEx(handles_->file, end, nullptr, FILE_BEGIN) || !SetEndOfFile(handles_->file))
    return false;
  handles_->mapping = CreateFileMappingA(handles_->file, nullptr, PAGE_READWRITE, 0, size, nullptr);
  if (!handles_->mapping) return false;
  void* view = MapViewOfFile(handles_->mapping, FILE_MAP_WRITE, 0, 0, size);
  if (!view) return false;
  view_ = static_cast<uint8_t*>(view);
  size_ = size;
  std::memcpy(view_, contents.data(), size);
  return true;
}

RomFileStore::~RomFileStore() {
  if (view_) UnmapViewOfFile(view_);
  if (handles_->mapping) CloseHandle(handles_->mapping);
  if (handles_->file != INVALID_HANDLE_VALUE) CloseHandle(handles_->file);
}

#else

struct RomFileStore::Handles {
  int fd = -1;
};

std::unique_ptr<RomFileStore> RomFileStore::Open(const std::string& path) {
  auto handles = std::make_unique<Handles>();
  handles->fd = open(path.c_str(), O_RDWR);
  if (handles->fd < 0) return nullptr;
  return std::unique_ptr<RomFileStore>(new RomFileStore(path, std::move(handles)));
}

bool RomFileStore::Start(const std::vector<uint8_t>& contents) {
  if (view_ || contents.empty()) return view_ != nullptr;
  const size_t size = contents.size();
  // Resizing must precede the copy: touching mapped pages beyond the end of the file raises
  // SIGBUS.
  if (ftruncate(handles_->fd, static_cast<off_t>(size)) != 0) return false;
  void* view = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, handles_->fd, 0);
  if (view == MAP_FAILED) return false;
  view_ = static_cast<uint8_t*>(view);
  size_ = static_cast<uint32_t>(size);
  std::memcpy(view_, contents.data(), size);
  return true;
}

RomFileStore::~RomFileStore() {
  // munmap needs the mapped length, which Start records together with `view_`.
  if (view_) munmap(view_, size_);
  if (handles_->fd >= 0) close(handles_->fd);
}

#endif

RomFileStore::RomFileStore(std::string path, std::unique_ptr<Handles> handles)
    : path_(std::move(path)), handles_(std::move(handles)) {}

}  // namespace vrx::sim
