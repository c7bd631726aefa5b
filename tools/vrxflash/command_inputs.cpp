#include "command_inputs.h"

#include <utility>
#include <vector>

#include "platform/adapter_claim.h"

namespace vrx::cli {
namespace {

struct Input {
  std::string path;
  std::string identity;
};

// One command per run: the inputs live as long as the process.
std::vector<Input>& Inputs() {
  static std::vector<Input> inputs;
  return inputs;
}

}  // namespace

void NoteInput(const std::string& path) {
  std::string identity = FileIdentity(path);
  if (!identity.empty()) Inputs().push_back({path, std::move(identity)});
}

std::string OutputIsInput(const std::string& output) {
  if (output.empty() || output == "-") return {};
  const std::string identity = FileIdentity(output);
  if (identity.empty()) return {};
  for (const Input& input : Inputs()) {
    if (input.identity != identity) continue;
    const std::string why = input.path == output
                                ? "this command reads it"
                                : "it is " + input.path + ", which this command reads (the same file)";
    return "cannot write " + output + ": " + why +
           ", and an output never replaces an input of its command";
  }
  return {};
}

}  // namespace vrx::cli
