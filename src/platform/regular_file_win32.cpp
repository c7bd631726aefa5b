#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "platform/regular_file.h"

namespace vrx {

// Devices (NUL, COM1, CON) and named pipes open as handles whose type is
// not a disk file; the type is checked before anything is truncated.
std::FILE* OpenRegularFile(const std::string& path, FileMode mode) {
  const bool write = mode == FileMode::kWrite;
  HANDLE h = CreateFileA(path.c_str(), write ? GENERIC_WRITE : GENERIC_READ,
                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         write ? OPEN_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return nullptr;
  const bool usable = GetFileType(h) == FILE_TYPE_DISK && (!write || SetEndOfFile(h) != FALSE);
  const int fd = usable ? _open_osfhandle(reinterpret_cast<intptr_t>(h),
                                          write ? _O_WRONLY | _O_BINARY : _O_RDONLY | _O_BINARY)
                        : -1;
  if (fd < 0) {
    CloseHandle(h);
    return nullptr;
  }
  std::FILE* file = _fdopen(fd, write ? "wb" : "rb");
  if (file == nullptr) _close(fd);  // closes the handle as well
  return file;
}

}  // namespace vrx
