// verify FILE: whether the ROM holds FILE, byte by byte. The ROM is read
// whole, so that a whole-part backup is checked over every byte of the
// part, and an image is told whether the part holds more past it.
#include <algorithm>
#include <cstdio>

#include "command.h"
#include "help.h"
#include "image/short_file.h"
#include "os.h"
#include "pending_file.h"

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
    std::fprintf(stderr, "vrxflash: %s is not a ROM image: it does not start with 55 AA\n",
                 path.c_str());
    return false;
  }
  const uint32_t length = file[2] * 512u;
  if (EndsBeforeImage(file.size(), length)) {
    std::fprintf(stderr, "vrxflash: %s\n", ShortFileText(path, file.size(), length).c_str());
    return false;
  }
  return true;
}

// Every byte of the part as the library reads it (operation 3), through a
// file of the run's own. False with the failure shown and `status` set.
bool ReadPart(Session& session, std::vector<uint8_t>& part, int& status) {
  auto request = NewRequest(VRX_OP_SAVE);
  request->source = VRX_SAVE_WHOLE_PART;
  auto reply = NewReply();
  PendingFile copy(ScratchFilePath("vrxflash-verify"));
  std::string error;
  status = kExitFailed;
  if (!copy.Create(error)) return std::fprintf(stderr, "vrxflash: %s\n", error.c_str()), false;
  SetPath(request->image_path, sizeof request->image_path, copy.temp());
  if (const int call = session.Call(*request, *reply); call != 0) {
    session.ShowFailure(call, *reply);
    status = call;
    return false;
  }
  return ReadWholeFile(copy.temp(), part);
}

// What the part holds past the end of the file: erased, or more.
void ReportPastTheFile(const std::vector<uint8_t>& part, uint32_t end) {
  const auto erased = [](uint8_t b) { return b == 0xFF; };
  const auto first = std::find_if_not(part.begin() + end, part.end(), erased);
  if (first == part.end()) {
    std::printf("Past it the flash part is erased (%zu bytes).\n", part.size() - end);
    return;
  }
  const auto last = std::find_if_not(part.rbegin(), part.rend(), erased);
  std::printf("Past it the flash part holds more: bytes that are not erased from offset 0x%05X "
              "to 0x%05X.\n",
              static_cast<unsigned>(first - part.begin()),
              static_cast<unsigned>(part.rend() - last - 1));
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
  int status = 0;
  if (!ReadPart(session, part, status)) return status;
  if (file.size() > part.size()) {
    std::fprintf(stderr,
                 "vrxflash: %s holds %zu bytes, more than the flash part's %zu: the part cannot "
                 "hold it\n",
                 path.c_str(), file.size(), part.size());
    return kExitFailed;
  }

  const auto length = static_cast<uint32_t>(file.size());
  const bool whole_part = file.size() == part.size();
  const Difference d = Compare(file, length, part);
  if (d.count == 0)
    std::printf(whole_part ? "The ROM holds %s: %u of %u bytes match, every byte of the flash "
                             "part.\n"
                           : "The ROM holds %s: %u of %u bytes match.\n",
                path.c_str(), length, length);
  else
    std::printf("The ROM differs from %s: %u of %u bytes differ, the first at offset 0x%05X.\n",
                path.c_str(), d.count, length, d.first);
  if (!whole_part) ReportPastTheFile(part, length);
  return d.count == 0 ? kExitSuccess : kExitFailed;
}

}  // namespace vrx::cli
