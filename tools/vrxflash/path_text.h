// Paths cross between the program's narrow text and std::filesystem here
// alone. The narrow text is what the system's file calls take: on Windows
// the process's ANSI code page, which the program's manifest makes UTF-8
// (docs/windows.md); elsewhere the bytes as they are. Left to itself,
// std::filesystem on Windows reads narrow text through the C locale (a
// letter for each byte) and gives it back as UTF-8, whatever the code
// page: a name with letters outside Latin-1 would name another file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

namespace vrx::cli {

std::filesystem::path PathOf(const std::string& text);
std::string TextOf(const std::filesystem::path& path);

// The file's size; on failure `error` holds the system's reason.
std::uintmax_t FileSize(const std::string& path, std::error_code& error);

}  // namespace vrx::cli
