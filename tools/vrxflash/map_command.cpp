// map FILE [--svg OUT]: the structure of an image file, as a text table or
// as an SVG picture with one labelled box per region.
#include <cstdio>
#include <string>

#include "command.h"
#include "core/text.h"
#include "escape.h"
#include "help.h"
#include "image_map.h"
#include "map_text.h"
#include "pending_file.h"

namespace vrx::cli {
namespace {

bool WriteText(const std::string& path, const std::string& text) {
  PendingFile file(path);
  std::string error;
  if (!file.Create(error)) return std::fprintf(stderr, "vrxflash: %s\n", error.c_str()), false;
  std::FILE* out = std::fopen(file.temp().c_str(), "wb");
  const bool written = out != nullptr && std::fwrite(text.data(), 1, text.size(), out) == text.size();
  const bool closed = out != nullptr && std::fclose(out) == 0;
  if (!written || !closed || !file.Commit(error)) {
    std::fprintf(stderr, "vrxflash: %s\n",
                 error.empty() ? ("cannot write " + path).c_str() : error.c_str());
    return false;
  }
  return true;
}

}  // namespace

int RunMap(int argc, char** argv) {
  CommandLine line;
  int exit_status = 0;
  if (!ParseCommand(argc, argv, kMapHelp, {{"svg", 0, true}}, 1, line, exit_status))
    return exit_status;
  const std::string& path = line.args.operands[0];
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(path, bytes)) return kExitFailed;
  ImageMap map;
  std::string error;
  if (!MapImage(bytes, map, error)) {
    std::fprintf(stderr, "vrxflash: %s: %s\n", EscapedText(path).c_str(), error.c_str());
    return kExitFailed;
  }
  if (!line.args.Has("svg")) {
    std::fputs(MapText(map, path).c_str(), stdout);
    return kExitSuccess;
  }
  return WriteText(line.args.Value("svg"), MapSvg(map, path)) ? kExitSuccess : kExitFailed;
}

}  // namespace vrx::cli
