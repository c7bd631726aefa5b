// restore BACKUP: a whole-part backup (made by save or by flash) written
// back byte for byte over the flash part and verified over every byte. The
// file is not checked as an image: a backup of a part whose start was
// erased or damaged is exactly the one a user needs back.
#include <cstdio>
#include <cstring>
#include <string>
#include <system_error>
#include <vector>

#include "backup.h"
#include "command.h"
#include "core/text.h"
#include "flash_outcome.h"
#include "flash_steps.h"
#include "help.h"
#include "os.h"
#include "part_facts.h"
#include "part_read.h"
#include "path_text.h"
#include "pending_file.h"
#include "print.h"
#include "report.h"

namespace vrx::cli {
namespace {

// The library names the part and its size even when the part holds
// nothing to save (a blank part is one a restore is for). A failure (shown)
// with the exit status when the part is not known.
Result LearnPart(Session& session, PartFacts& part) {
  auto reply = NewReply();
  const PartLearning learning = LearnPartFacts(session, part, *reply);
  // A restore writes every byte of the part: the size is all it needs.
  if (learning.learnt == PartLearnt::kKnown ||
      (learning.learnt == PartLearnt::kFailed && part.size != 0))
    return Result::Success();
  if (learning.learnt == PartLearnt::kNoScratchFile) return learning.result;
  session.ShowFailure(learning.result.status, *reply);
  ReportError("the flash part's size could not be learnt; nothing was written");
  return learning.result;
}

bool Confirm(bool yes, const std::string& file, std::uintmax_t bytes, const PartFacts& part) {
  if (yes) return true;
  std::fprintf(stderr,
               "Write %s (%ju bytes) byte for byte over the adapter's flash part (%s, %u "
               "bytes)? [y/N] ",
               file.c_str(), bytes, part.name.c_str(), part.size);
  std::fflush(stderr);
  return AnsweredYes();
}

// Where the reply leaves it open, the part read back decides.
FlashOutcome Decide(Session& session, int status, const DiagReply& reply, const std::string& file,
                    bool& already_held) {
  const FlashReading reading = ReadFlashReply(status, FieldText(reply.message));
  already_held = reading.already_held;
  if (!reading.read_back) return reading.outcome;
  std::vector<uint8_t> part, backup;
  if (!ReadPart(session, part, true).ok() || !ReadWholeFile(file, backup))
    return FlashOutcome::kWriteFailed;
  return part == backup ? FlashOutcome::kWrittenAndVerified : FlashOutcome::kWriteFailed;
}

}  // namespace

int RunRestore(int argc, char** argv) {
  CommandLine line;
  int exit_status = 0;
  if (!ParseCommand(argc, argv, kRestoreHelp, {{"yes", 'y', false}}, 1, line, exit_status))
    return exit_status;
  const bool yes = line.args.Has("yes");
  if (!yes && !IsTerminal(stdin))
    return UsageError("restore", "the standard input is not a terminal: confirm with --yes");
  const std::string& file = line.args.operands[0];
  auto request = NewRequest(VRX_OP_FLASH);
  request->source = VRX_FLASH_WHOLE_PART;
  if (!SetPath(request->image_path, sizeof request->image_path, file))
    return UsageError("restore", "the path is too long: " + file);
  if (!Readable(file)) return kExitFailed;
  std::error_code ec;
  const std::uintmax_t bytes = FileSize(file, ec);
  if (ec) {
    ReportError("cannot read " + file + ": " + ec.message() + "; nothing was written");
    return kExitFailed;
  }

  Session session(line.common);
  PartFacts part;
  if (const Result learnt = LearnPart(session, part); !learnt.ok()) return learnt.status;
  if (bytes != part.size) {
    ReportError(Printf("%s holds %ju bytes, but the flash part (%s) holds %u: only a backup of "
                       "the whole part is written back; nothing was written",
                       file.c_str(), bytes, part.name.c_str(), part.size));
    return kExitFailed;
  }
  if (!Confirm(yes, file, bytes, part)) return kExitFailed;

  auto reply = NewReply();
  const int status = ProgramRom(session, *request, *reply);
  bool already_held = false;
  const FlashOutcome outcome = Decide(session, status, *reply, file, already_held);
  int exit = status != 0 ? status : kExitFailed;
  if (outcome == FlashOutcome::kWrittenAndVerified) exit = status;
  if (outcome == FlashOutcome::kNothingWritten && already_held) exit = kExitNothingToDo;
  JsonShape shape;
  shape.extra.emplace_back("outcome", OutcomeName(outcome));
  shape.omit_zero_arrays = true;
  ShowReply(session, status, exit, *reply,
            [&](std::FILE* out) { PrintImageInfo(out, "ROM image", reply->rom_info); }, shape);
  switch (outcome) {
    case FlashOutcome::kWrittenAndVerified:
      if (status != 0)
        std::fprintf(stderr, "vrxflash: the part holds every byte of %s (read back whole), but "
                             "the restore reported a failure\n", file.c_str());
      break;
    case FlashOutcome::kNothingWritten:
      std::fprintf(stderr, already_held
                               ? "vrxflash: the flash part already holds every byte of %s; "
                                 "nothing was written\n"
                               : "vrxflash: nothing was written (%s)\n",
                   file.c_str());
      break;
    default:
      std::fprintf(stderr,
                   "vrxflash: the flash part may hold a partly written copy of %s\n"
                   "vrxflash: to try again, run: %s\n",
                   file.c_str(), RestoreCommand(session.options(), file, false).c_str());
      break;
  }
  return exit;
}

}  // namespace vrx::cli
