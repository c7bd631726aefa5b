// edit SOURCE OUT: an edited copy of an image file, saved by the library.
#include <cstdio>
#include <system_error>

#include "command.h"
#include "file_api.h"
#include "file_size.h"
#include "help.h"
#include "input_file.h"
#include "offline.h"
#include "path_text.h"
#include "print.h"
#include "report.h"

namespace vrx::cli {
namespace {

const char* const kLongClockEdit =
    "a clock edit is made only in a file the flash part can hold (131072 bytes at most); "
    "nothing was written";

}  // namespace

int RunEdit(int argc, char** argv) {
  CommandLine line;
  int exit_status = 0;
  const auto edit_defs = EditOptionDefs();
  std::vector<OptionDef> defs(edit_defs.begin(), edit_defs.end());
  defs.push_back(ForceOptionDef());
  if (!ParseCommand(argc, argv, kEditHelp, defs, 2, line, exit_status)) return exit_status;
  EditOptions edits;
  std::string error;
  if (Result read = ReadEditOptions(line.args, edits); !read.ok())
    return UsageError("edit", read.text);

  const std::string& source = line.args.operands[0];
  const std::string& out = line.args.operands[1];
  if (const Result accepted = AcceptOutput("edit", out); !accepted.ok()) return accepted.status;
  auto request = NewRequest(VRX_OP_SAVE);
  request->source = 0;
  if (!SetPath(request->source_path, sizeof request->source_path, source))
    return UsageError("edit", "a path is too long");
  if (!Readable(source, kLargestInspectedFile)) return kExitFailed;

  Session session(line.common);
  DiagImageInfo source_info{};
  if (const Result prepared = PrepareEdits(session, source, edits, *request, &source_info);
      !prepared.ok())
    return prepared.status;
  if (session.offline() && EditsNeedAdapter(*request, source_info)) {
    ReportError(kClockEditNeedsAdapter);
    return kExitFailed;
  }
  // The adapter's library edits a file the part could hold; a longer one is
  // edited by the file commands' own code, which keeps what follows the
  // part's size (long_source.h). Its clock edits would need the adapter's
  // PLL in that code too, which it has not.
  std::error_code ec;
  if (FileSize(source, ec) > kLargestInput && !ec) {
    if (EditsNeedAdapter(*request, source_info)) {
      ReportError(kLongClockEdit);
      return kExitFailed;
    }
    session.UseFileAlone();
  }
  auto reply = NewReply();
  PendingFile file(out, ReplaceFor(line.args));
  const Result written = WriteThroughLibrary(session, *request, *reply, file, &OfflineEdit);
  if (!file.committed() && written.status == 0) {
    ReportError(written.text);
    return kExitFailed;
  }
  const int shown = ShowReply(session, written.status, *reply, [&](std::FILE* o) {
    PrintImageInfo(o, "edited image", reply->file_info);
  });
  if (!written.text.empty()) ReportError(written.text);  // the file and the system's reason
  return shown;
}

}  // namespace vrx::cli
