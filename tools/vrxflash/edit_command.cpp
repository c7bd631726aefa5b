// edit SOURCE OUT: an edited copy of an image file, saved by the library.
#include "command.h"
#include "help.h"
#include "print.h"

namespace vrx::cli {

int RunEdit(int argc, char** argv) {
  CommandLine line;
  int exit_status = 0;
  const auto defs = EditOptionDefs();
  if (!ParseCommand(argc, argv, kEditHelp, {defs.begin(), defs.end()}, 2, line, exit_status))
    return exit_status;
  EditOptions edits;
  std::string error;
  if (!ReadEditOptions(line.args, edits, error)) return UsageError("edit", error);

  const std::string& source = line.args.operands[0];
  const std::string& out = line.args.operands[1];
  auto request = NewRequest(VRX_OP_SAVE);
  request->source = 0;
  if (!SetPath(request->source_path, sizeof request->source_path, source) ||
      !SetPath(request->image_path, sizeof request->image_path, out))
    return UsageError("edit", "a path is too long");

  Session session(line.common);
  int status = 0;
  if (!PrepareEdits(session, source, edits, *request, status)) return status;
  auto reply = NewReply();
  status = session.Call(*request, *reply);
  return ShowReply(session, status, *reply,
                   [&](std::FILE* o) { PrintImageInfo(o, "edited image", reply->file_info); });
}

}  // namespace vrx::cli
