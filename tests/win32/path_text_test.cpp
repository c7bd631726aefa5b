// vrxflash's paths cross into std::filesystem in the process's ANSI code
// page, as its fopen and CreateFileA read them. This program carries no
// UTF-8 manifest, so it runs in the system's code page: in Windows-1252 the
// euro sign is the byte 0x80, which the C locale would read as U+0080, and
// the file the program just made would not be found by its own name.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "path_text.h"
#include "win32/win32_helpers.h"

namespace vrx {
namespace {

TEST(PathText, NamesOutsideLatin1AreTheFilesTheSystemOpens) {
  if (GetACP() != 1252) GTEST_SKIP() << "the ANSI code page is " << GetACP() << ", not 1252";
  wchar_t temp[MAX_PATH];
  ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
  const std::wstring wide_dir = std::wstring(temp) + L"vrx path \u20AC \u00E9 " +
                                std::to_wstring(GetCurrentProcessId());
  ASSERT_TRUE(CreateDirectoryW(wide_dir.c_str(), nullptr));
  const std::wstring wide_file = wide_dir + L"\\\u201Cimage\u201D.rom";
  HANDLE h = CreateFileW(wide_file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(h, "abc", 3, &written, nullptr));
  CloseHandle(h);

  // The names as the program's narrow calls take them.
  char narrow_temp[MAX_PATH];
  ASSERT_GT(GetTempPathA(MAX_PATH, narrow_temp), 0u);
  const std::string dir = std::string(narrow_temp) + "vrx path \x80 \xE9 " +
                          std::to_string(GetCurrentProcessId());
  const std::string file = dir + "\\\x93image\x94.rom";
  std::FILE* opened = std::fopen(file.c_str(), "rb");
  ASSERT_NE(opened, nullptr) << "the narrow name is not the file's";
  std::fclose(opened);

  std::error_code ec;
  EXPECT_EQ(cli::FileSize(file, ec), 3u);
  EXPECT_FALSE(ec) << ec.message();
  EXPECT_EQ(cli::PathOf(file).native(), wide_file);
  EXPECT_EQ(cli::TextOf(cli::PathOf(file)), file);
  EXPECT_EQ(cli::TextOf(cli::PathOf(file).parent_path()), dir);
  EXPECT_TRUE(std::filesystem::is_regular_file(cli::PathOf(file), ec));

  // A letter the code page has no byte for comes back as '?', and nothing
  // throws.
  EXPECT_EQ(cli::TextOf(std::filesystem::path(L"\u03A6.rom")), "?.rom");

  DeleteFileW(wide_file.c_str());
  RemoveDirectoryW(wide_dir.c_str());
}

}  // namespace
}  // namespace vrx
