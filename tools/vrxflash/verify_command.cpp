// verify FILE: whether the ROM holds FILE, byte by byte. The ROM is read
// whole, so that a whole-part backup is checked over every byte of the
// part, and an image is told whether the part holds more past it.
#include <algorithm>
#include <cstdio>
#include <string>

#include "command.h"
#include "core/text.h"
#include "file_api.h"
#include "help.h"
#include "image/short_file.h"
#include "json.h"
#include "os.h"
#include "part_read.h"
#include "print.h"
#include "report.h"

namespace vrx::cli {
namespace {

struct Difference {
  uint32_t count = 0;
  uint32_t first = 0;
};

// Over the first `length` bytes of both.
Difference Compare(const std::vector<uint8_t>& file, uint32_t length,
                   const std::vector<uint8_t>& rom) {
  Difference d;
  for (uint32_t i = 0; i < length; ++i) {
    if (rom[i] == file[i]) continue;
    if (d.count++ == 0) d.first = i;
  }
  return d;
}

// The file must be an image, and a whole one: a cut copy matches any ROM
// that starts as it does.
bool CheckFile(const std::string& path, const std::vector<uint8_t>& file) {
  if (file.size() < 3 || file[0] != 0x55 || file[1] != 0xAA) {
    ReportError(path + " is not a ROM image: it does not start with 55 AA");
    return false;
  }
  const uint32_t length = file[2] * 512u;
  if (EndsBeforeImage(file.size(), length)) {
    ReportError(ShortFileText(path, file.size(), length));
    return false;
  }
  return true;
}

// What the part holds past the end of the file: erased, or bytes that are
// not erased from `first` to `last`.
struct PastTheFile {
  bool erased = true;
  uint32_t first = 0;
  uint32_t last = 0;
};

PastTheFile LookPastTheFile(const std::vector<uint8_t>& part, uint32_t end) {
  const auto erased = [](uint8_t b) { return b == 0xFF; };
  const auto first = std::find_if_not(part.begin() + end, part.end(), erased);
  if (first == part.end()) return {};
  const auto last = std::find_if_not(part.rbegin(), part.rend(), erased);
  return {false, static_cast<uint32_t>(first - part.begin()),
          static_cast<uint32_t>(part.rend() - last - 1)};
}

void ReportPastTheFile(const PastTheFile& past, std::size_t erased_bytes) {
  if (past.erased) {
    std::printf("Past it the flash part is erased (%zu bytes).\n", erased_bytes);
    return;
  }
  std::printf("Past it the flash part holds more: bytes that are not erased from offset 0x%05X "
              "to 0x%05X.\n",
              past.first, past.last);
}

// `part_size` 0: the part's size is not known (only its image was read).
std::string VerifyJson(const std::string& path, uint32_t length, std::size_t part_size,
                       bool whole_part, const Difference& d, const PastTheFile* past,
                       const ImageDamage& damage) {
  const std::string part_bytes = part_size != 0 ? std::to_string(part_size) : "null";
  std::string out = Printf("{\"exit\":%d,\"file\":%s,\"file_bytes\":%u,\"part_bytes\":%s,"
                           "\"whole_part_compared\":%s,\"matches\":%s,\"differing_bytes\":%u",
                           d.count == 0 ? kExitSuccess : kExitFailed, JsonString(path).c_str(),
                           length, part_bytes.c_str(), whole_part ? "true" : "false",
                           d.count == 0 ? "true" : "false", d.count);
  if (d.count != 0) out += Printf(",\"first_difference\":%u", d.first);
  if (past != nullptr) {
    out += Printf(",\"past_the_file\":{\"erased\":%s", past->erased ? "true" : "false");
    if (!past->erased) out += Printf(",\"first\":%u,\"last\":%u", past->first, past->last);
    out += "}";
  }
  return out + "," + DamageJson(damage) + "}";
}

}  // namespace

int RunVerify(int argc, char** argv) {
  CommandLine line;
  int exit_status = 0;
  if (!ParseCommand(argc, argv, kVerifyHelp, {}, 1, line, exit_status)) return exit_status;
  const std::string& path = line.args.operands[0];
  std::vector<uint8_t> file;
  if (!ReadWholeFile(path, file)) return kExitFailed;
  if (!CheckFile(path, file)) return kExitFailed;

  Session session(line.common);
  std::vector<uint8_t> part;
  bool part_whole = true;
  if (const Result read = ReadPart(session, part, false, &part_whole); !read.ok())
    return read.status;
  if (!part_whole && file.size() > part.size()) {
    ReportError(Printf("%s holds %zu bytes, but only the image the part starts with (%zu bytes) "
                       "could be read: the rest cannot be compared",
                       path.c_str(), file.size(), part.size()));
    return kExitFailed;
  }
  if (file.size() > part.size()) {
    ReportError(Printf("%s holds %zu bytes, more than the flash part's %zu: the part cannot hold it",
                       path.c_str(), file.size(), part.size()));
    return kExitFailed;
  }

  // Of a part whose size is not known only its image was read: nothing is
  // said of the part past the file.
  const auto length = static_cast<uint32_t>(file.size());
  const bool whole_part = part_whole && file.size() == part.size();
  const Difference d = Compare(file, length, part);
  const PastTheFile past = LookPastTheFile(part, length);
  // The image the part starts with: a ROM that matches a damaged file is
  // damaged all the same.
  const ImageDamage damage = JudgeImage(part.data(), part.size());
  if (JsonOutput()) {
    PrintDocument(VerifyJson(path, length, part_whole ? part.size() : 0, whole_part, d,
                             whole_part || !part_whole ? nullptr : &past, damage));
    return d.count == 0 ? kExitSuccess : kExitFailed;
  }
  if (d.count == 0)
    std::printf(whole_part ? "The ROM holds %s: %u of %u bytes match, every byte of the flash "
                             "part.\n"
                           : "The ROM holds %s: %u of %u bytes match.\n",
                path.c_str(), length, length);
  else
    std::printf("The ROM differs from %s: %u of %u bytes differ, the first at offset 0x%05X.\n",
                path.c_str(), d.count, length, d.first);
  if (!whole_part && part_whole) ReportPastTheFile(past, part.size() - length);
  WarnOfDamage(damage, "the ROM's image");
  return d.count == 0 ? kExitSuccess : kExitFailed;
}

}  // namespace vrx::cli
