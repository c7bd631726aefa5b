// flash FILE: the image checked, confirmation, a backup of the current ROM,
// then programming with the progress display and advice that fits the
// outcome.
#include <cstdio>
#include <string>

#include "command.h"
#include "core/text.h"
#include "flash_steps.h"
#include "help.h"
#include "os.h"
#include "print.h"
#include "report.h"

namespace vrx::cli {
namespace {

// The edited copy that is programmed in place of FILE: written by the
// library (operation 3) to a temporary file that never outlives the run.
Result WriteEditedCopy(Session& session, const std::string& file, const EditOptions& edits,
                       PendingFile& copy) {
  auto request = NewRequest(VRX_OP_SAVE);
  request->source = 0;
  SetPath(request->source_path, sizeof request->source_path, file);
  if (const Result prepared = PrepareEdits(session, file, edits, *request); !prepared.ok())
    return prepared;
  std::string error;
  if (!copy.Create(error)) {
    ReportError(error);
    return Failed(kExitFailed);
  }
  SetPath(request->image_path, sizeof request->image_path, copy.temp());
  auto reply = NewReply();
  if (const int status = session.Call(*request, *reply); status != 0) {
    SetText(reply->message, RelayedText(FieldText(reply->message), copy));
    session.ShowFailure(status, *reply);
    ReportError("nothing was written");
    return Failed(status);
  }
  return Result::Success();
}

}  // namespace

int RunFlash(int argc, char** argv) {
  CommandLine line;
  int exit_status = 0;
  std::vector<OptionDef> defs = GuardOptionDefs();
  const auto edit_defs = EditOptionDefs();
  defs.insert(defs.end(), edit_defs.begin(), edit_defs.end());
  if (!ParseCommand(argc, argv, kFlashHelp, defs, 1, line, exit_status)) return exit_status;
  GuardOptions guard;
  if (const Result read = ReadGuardOptions("flash", line.args, guard); !read.ok())
    return read.status;
  EditOptions edits;
  if (Result read = ReadEditOptions(line.args, edits); !read.ok())
    return UsageError("flash", read.text);

  const std::string& file = line.args.operands[0];
  auto request = NewRequest(VRX_OP_FLASH);
  request->source = 1;
  if (!SetPath(request->image_path, sizeof request->image_path, file))
    return UsageError("flash", "the path is too long: " + file);
  if (!Readable(file)) return kExitFailed;

  Session session(line.common);
  PendingFile edited(ScratchFilePath("vrxflash-edited"), Replace::kRegularFile);
  std::string image = file;
  if (edits.Any()) {
    if (const Result written = WriteEditedCopy(session, file, edits, edited); !written.ok())
      return written.status;
    image = edited.temp();
    SetPath(request->image_path, sizeof request->image_path, image);
  }
  if (const Result ready = ReadyToProgram(session, image, file, guard); !ready.ok())
    return ready.status;

  auto reply = NewReply();
  const int status = ProgramRom(session, *request, *reply);
  const FlashVerdict verdict = DecideFlashOutcome(session, status, *reply, image, guard);
  ShowReply(session, status, verdict.exit_status, *reply,
            [&](std::FILE* out) { PrintImageInfo(out, "ROM image", reply->rom_info); },
            FlashJsonShape(verdict, guard));
  AdviseAfterFlash(verdict, session, guard);
  return verdict.exit_status;
}

}  // namespace vrx::cli
