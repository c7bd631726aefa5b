#include "path_text.h"

#include <cerrno>

#include "platform/file_faults.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace vrx::cli {

#if defined(_WIN32)
// CP_ACP is the code page CreateFileA and the C runtime's fopen read the
// same text with. Letters it cannot hold come back as '?', which no file
// name holds, rather than as a look-alike letter that could name another
// file; the path then fails to open, and nothing throws.
std::filesystem::path PathOf(const std::string& text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const int n = MultiByteToWideChar(CP_ACP, 0, text.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text.data(), size, wide.data(), n);
  return std::filesystem::path(wide);
}

std::string TextOf(const std::filesystem::path& path) {
  const std::wstring& wide = path.native();
  if (wide.empty()) return {};
  const int size = static_cast<int>(wide.size());
  // UTF-8 holds every letter and takes no flag.
  const DWORD flags = GetACP() == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
  const int n = WideCharToMultiByte(CP_ACP, flags, wide.data(), size, nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_ACP, flags, wide.data(), size, text.data(), n, nullptr, nullptr);
  return text;
}
#else
std::filesystem::path PathOf(const std::string& text) { return std::filesystem::path(text); }

std::string TextOf(const std::filesystem::path& path) { return path.native(); }
#endif

std::uintmax_t FileSize(const std::string& path, std::error_code& error) {
  if (FileStepFails(FileStep::kSize, path)) {
    error = std::error_code(EIO, std::generic_category());
    return 0;
  }
  const std::uintmax_t bytes = std::filesystem::file_size(PathOf(path), error);
  return error ? 0 : bytes;
}

}  // namespace vrx::cli
