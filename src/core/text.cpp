#include "core/text.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

namespace vrx {

std::string Printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  // The measuring pass uses up its argument list, so it gets a copy and args stays fresh for the
  // second pass.
  va_list copy;
  va_copy(copy, args);
  const int needed = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string out;
  if (needed > 0) {
    std::vector<char> buffer(static_cast<std::size_t>(needed) + 1);
    std::vsnprintf(buffer.data(), buffer.size(), format, args);
    out.assign(buffer.data(), static_cast<std::size_t>(needed));
  }
  va_end(args);
  return out;
}

void SetText(char* buffer, std::size_t capacity, std::string_view text) {
  if (capacity == 0) return;
  const std::size_t n = text.size() < capacity - 1 ? text.size() : capacity - 1;
  // memmove, so text may overlap the buffer it is written to.
  if (n) std::memmove(buffer, text.data(), n);
  buffer[n] = '\0';
}

void AppendText(char* buffer, std::size_t capacity, std::string_view text) {
  if (capacity == 0) return;
  const std::size_t used = FieldText(buffer, capacity).size();
  if (used >= capacity - 1) {
    buffer[capacity - 1] = '\0';
    return;
  }
  // With capacity 8 and 5 characters used, 3 bytes remain: two more characters and the NUL.
  SetText(buffer + used, capacity - used, text);
}

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

std::string_view FieldText(const char* field, std::size_t capacity) {
  const void* nul = std::memchr(field, 0, capacity);
  const std::size_t n =
      nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - field) : capacity;
  return std::string_view(field, n);
}

std::string FieldCut(std::string_view text, std::size_t capacity) {
  if (capacity == 0) return {};
  if (text.size() > capacity - 1) text = text.substr(0, capacity - 1);
  return std::string(text.substr(0, text.find('\0')));
}

}  // namespace vrx
