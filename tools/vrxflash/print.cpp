#include "print.h"

#include <string>

#include "file_api.h"
#include "reply_text.h"

namespace vrx::cli {
namespace {

// Writing by length keeps percent signs and embedded NUL bytes as plain data.
void Put(std::FILE* out, const std::string& text) { std::fwrite(text.data(), 1, text.size(), out); }

}  // namespace

void PrintText(std::FILE* out, std::string_view text) { Put(out, TextLines(text)); }

void PrintImageInfo(std::FILE* out, const char* title, const DiagImageInfo& info) {
  Put(out, ImageInfoText(title, info));
}

bool WarnOfDamage(const ImageDamage& damage, const std::string& what) {
  const std::string lines = DamageWarnings(damage, what);
  for (std::size_t at = 0; at < lines.size();) {
    const std::size_t end = lines.find('\n', at);
    std::fprintf(stderr, "vrxflash: %s\n", lines.substr(at, end - at).c_str());
    at = end + 1;
  }
  return !lines.empty();
}

void PrintAdapter(std::FILE* out, const DiagReply& reply) { Put(out, AdapterText(reply)); }

void PrintFlashPart(std::FILE* out, const DiagReply& reply) { Put(out, FlashPartText(reply)); }

void PrintTables(std::FILE* out, const DiagReply& reply) { Put(out, TablesText(reply)); }

}  // namespace vrx::cli
