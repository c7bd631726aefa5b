// Bounded text helpers: every text that lands in a fixed buffer goes through
// here, so that it is truncated to fit and always terminated.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

namespace vrx {

// printf-style formatting into a std::string (no length limit). MinGW's
// C++ runtime formats with its own C99 printf (%zu, %llu), so the format is
// checked against that one and not against the system DLL's.
std::string Printf(const char* format, ...)
#if defined(__MINGW_PRINTF_FORMAT)
    __attribute__((format(__MINGW_PRINTF_FORMAT, 1, 2)))
#elif defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// Replaces the contents of a fixed buffer of `capacity` bytes with `text`,
// truncated to capacity - 1 characters and terminated.
void SetText(char* buffer, std::size_t capacity, std::string_view text);

// Appends `text` to the terminated contents of a fixed buffer, truncating.
void AppendText(char* buffer, std::size_t capacity, std::string_view text);

template <std::size_t N>
void SetText(char (&buffer)[N], std::string_view text) { SetText(buffer, N, text); }
template <std::size_t N>
void AppendText(char (&buffer)[N], std::string_view text) { AppendText(buffer, N, text); }

// True when both texts hold the same characters, ASCII letters compared
// without regard to case.
bool EqualIgnoringCase(std::string_view a, std::string_view b);

// The text held in a fixed field that the host may not have terminated:
// it ends at the first NUL or at the end of the field, whichever comes first.
std::string_view FieldText(const char* field, std::size_t capacity);
template <std::size_t N>
std::string_view FieldText(const char (&field)[N]) { return FieldText(field, N); }

// `text` as a fixed buffer of `capacity` bytes would hold it after SetText:
// cut to capacity - 1 characters and ended at its first NUL. Texts that once
// travelled through such a buffer keep the length they had.
std::string FieldCut(std::string_view text, std::size_t capacity);

}  // namespace vrx
