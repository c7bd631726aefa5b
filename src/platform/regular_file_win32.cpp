#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <string>

#include "platform/regular_file.h"

namespace vrx {

namespace {

// The path in the system's wide form: the narrow entry points copy a path
// into a buffer of the classic length limit and fail on a longer one, where
// the C library's own open (wide underneath) takes it whole.
std::wstring WidePath(const std::string& path) {
  const int n = MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, nullptr, 0);
  if (n <= 0) return {};
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide.data(), n);
  wide.resize(static_cast<size_t>(n - 1));
  return wide;
}

}  // namespace

// Devices (NUL, COM1, CON) and named pipes open as handles whose type is
// not a disk file; the type is checked before anything is truncated.
std::FILE* OpenRegularFile(const std::string& path, FileMode mode) {
  const bool write = mode == FileMode::kWrite;
  const std::wstring wide = WidePath(path);
  if (wide.empty()) return nullptr;
  HANDLE h = CreateFileW(wide.c_str(), write ? GENERIC_WRITE : GENERIC_READ,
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
