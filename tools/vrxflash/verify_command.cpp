// verify FILE: whether the ROM holds FILE's image, byte by byte.
#include <algorithm>
#include <cstdio>

#include "command.h"
#include "help.h"
#include "os.h"
#include "pending_file.h"

namespace vrx::cli {
namespace {

struct Difference {
  uint32_t count = 0;
  uint32_t first = 0;
};

// Over the image's length; ROM bytes past the copy read count as differing.
Difference Compare(const std::vector<uint8_t>& image, uint32_t length,
                   const std::vector<uint8_t>& rom) {
  Difference d;
  for (uint32_t i = 0; i < length; ++i) {
    if (i < rom.size() && rom[i] == image[i]) continue;
    if (d.count++ == 0) d.first = i;
  }
  return d;
}

}  // namespace

int RunVerify(int argc, char** argv) {
  CommandLine line;
  int exit_status = 0;
  if (!ParseCommand(argc, argv, kVerifyHelp, {}, 1, line, exit_status)) return exit_status;
  const std::string& path = line.args.operands[0];
  std::vector<uint8_t> image;
  if (!ReadWholeFile(path, image)) return kExitFailed;
  if (image.size() < 3 || image[0] != 0x55 || image[1] != 0xAA) {
    std::fprintf(stderr, "vrxflash: %s is not a ROM image: it does not start with 55 AA\n",
                 path.c_str());
    return kExitFailed;
  }
  const uint32_t length =
      std::min<uint32_t>(image[2] * 512u, static_cast<uint32_t>(image.size()));

  // The ROM as the library reads it (operation 3), into a file of the run's own.
  Session session(line.common);
  auto request = NewRequest(VRX_OP_SAVE);
  request->source = 1;
  auto reply = NewReply();
  PendingFile copy(ScratchFilePath("vrxflash-verify"));
  int status = 0;
  std::string error;
  if (!copy.Create(error)) return std::fprintf(stderr, "vrxflash: %s\n", error.c_str()), kExitFailed;
  SetPath(request->image_path, sizeof request->image_path, copy.temp());
  status = session.Call(*request, *reply);
  if (status != 0) {
    session.ShowFailure(status, *reply);
    return status;
  }
  std::vector<uint8_t> rom;
  if (!ReadWholeFile(copy.temp(), rom)) return kExitFailed;

  const Difference d = Compare(image, length, rom);
  if (d.count == 0) {
    std::printf("The ROM holds %s: %u of %u bytes match.\n", path.c_str(), length, length);
    return kExitSuccess;
  }
  std::printf("The ROM differs from %s: %u of %u bytes differ, the first at offset 0x%05X.\n",
              path.c_str(), d.count, length, d.first);
  return kExitFailed;
}

}  // namespace vrx::cli
