// map FILE [--svg OUT]: the structure of an image file, as a text table or
// as an SVG picture with one labelled box per region.
#include <cstdio>
#include <string>

#include "command.h"
#include "core/text.h"
#include "escape.h"
#include "help.h"
#include "image_map.h"
#include "map_json.h"
#include "map_text.h"
#include "report.h"
#include "pending_file.h"

namespace vrx::cli {
namespace {

// Writes to the temporary name that PendingFile supplies and commits it only when everything has
// been written. False means that the failure has been reported.
bool WriteText(const std::string& path, Replace replace, const std::string& text) {
  PendingFile file(path, replace);
  std::string error;
  if (!file.Create(error)) return ReportError(error), false;
  std::FILE* out = std::fopen(file.temp().c_str(), "wb");
  const bool written = out != nullptr && std::fwrite(text.data(), 1, text.size(), out) == text.size();
  // Closed even after a short write. Buffered data may reach the disk only now, so a full disk can
  // show up here, and Commit must wait for the result.
  const bool closed = out != nullptr && std::fclose(out) == 0;
  if (!written || !closed || !file.Commit(error)) {
    // `error` is still empty when writing or closing failed, hence the general message.
    ReportError(error.empty() ? "cannot write " + path : error);
    return false;
  }
  return true;
}

}  // namespace

int RunMap(int argc, char** argv) {
  CommandLine line;
  int exit_status = 0;
  if (!ParseCommand(argc, argv, kMapHelp, {{"svg", 0, true}, ForceOptionDef()}, 1, line,
                    exit_status))
    return exit_status;
  const bool svg = line.args.Has("svg");
  // The output name is checked before the image is read, so a refused one costs no work.
  if (svg && !AcceptOutput("map", line.args.Value("svg"), exit_status)) return exit_status;
  const std::string& path = line.args.operands[0];
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(path, bytes)) return kExitFailed;
  ImageMap map;
  std::string error;
  if (!MapImage(bytes, map, error)) {
    ReportError(EscapedText(path) + ": " + error);
    return kExitFailed;
  }
  // The picture comes before any document, so "exit":0 is printed only once the file has been
  // written.
  if (svg && !WriteText(line.args.Value("svg"), ReplaceFor(line.args), MapSvg(map, path)))
    return kExitFailed;
  if (JsonOutput()) {
    // With --json the map is printed even beside --svg; --svg alone prints no map on stdout.
    PrintDocument(WithMembers("\"exit\":0", MapJson(map)));
  } else if (!svg) {
    std::fputs(MapText(map, path).c_str(), stdout);
  }
  return kExitSuccess;
}

}  // namespace vrx::cli
