// map FILE [--svg OUT]: the structure of an image file, as a text table or
// as an SVG picture with one labelled box per region.
#include <cstdio>
#include <string>

#include "command.h"
#include "command_inputs.h"
#include "core/text.h"
#include "escape.h"
#include "file_api.h"
#include "file_size.h"
#include "help.h"
#include "image_damage.h"
#include "image_map.h"
#include "input_file.h"
#include "map_json.h"
#include "map_text.h"
#include "os.h"
#include "pending_file.h"
#include "print.h"
#include "report.h"

namespace vrx::cli {
namespace {

// The system's reason is taken at the call that fails: a full disk may let
// every fwrite into the buffer and fail only the fclose that flushes it.
std::string WriteWhole(const std::string& path, const std::string& text) {
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) return LastErrorText();
  std::string failure;
  if (std::fwrite(text.data(), 1, text.size(), out) != text.size()) failure = LastErrorText();
  if (std::fclose(out) != 0 && failure.empty()) failure = LastErrorText();
  return failure;
}

bool WriteText(const std::string& path, Replace replace, const std::string& text) {
  PendingFile file(path, replace);
  std::string error;
  if (!file.Create(error)) return ReportError(error), false;
  if (const std::string failure = WriteWhole(file.temp(), text); !failure.empty()) {
    ReportError("cannot write " + path + ": " + failure);
    return false;
  }
  if (!file.Commit(error)) return ReportError(error), false;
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
  if (svg) {
    if (const Result accepted = AcceptOutput("map", line.args.Value("svg")); !accepted.ok())
      return accepted.status;
  }
  const std::string& path = line.args.operands[0];
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(path, bytes, kLargestInspectedFile)) return kExitFailed;
  NoteInput(path);
  ImageMap map;
  if (Result mapped = MapImage(bytes, map); !mapped.ok()) {
    ReportError(EscapedText(path) + ": " + mapped.text);
    return kExitFailed;
  }
  if (svg && !WriteText(line.args.Value("svg"), ReplaceFor(line.args), MapSvg(map, path)))
    return kExitFailed;
  // A map shows where a damaged image's bytes lie as it does a sound one's.
  const ImageDamage damage = JudgeImage(bytes.data(), bytes.size());
  if (JsonOutput()) {
    PrintDocument(MapDocument(map, damage));
  } else if (!svg) {
    std::fputs(MapText(map, path).c_str(), stdout);
  }
  if (damage.signature) WarnOfDamage(damage, EscapedText(path));
  return kExitSuccess;
}

}  // namespace vrx::cli
