/*
 * Takes a command that programs the ROM from its options to its closing advice. One GuardOptions
 * runs through the steps and changes on the way: the options fill it, ConfirmFlash gives it a
 * backup path, MakeBackup records what kind of backup was made or that none was needed, and the
 * verdict, advice and JSON steps read the result. CheckImage fills a FlashPlan, which the question
 * and the default backup name are built from. After ProgramRom, the status and message become a
 * FlashVerdict, with the ROM read back when the message alone does not settle it. A step that
 * fails returns a Result carrying the exit status, and the callers here hand it on unchanged.
 */
#include "flash_steps.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <string_view>

#include "backup.h"
#include "config_file.h"
#include "core/text.h"
#include "escape.h"
#include "file_api.h"
#include "image_check.h"
#include "interrupts.h"
#include "os.h"
#include "part_read.h"
#include "path_text.h"
#include "pending_file.h"
#include "print.h"
#include "progress.h"
#include "report.h"

namespace vrx::cli {
namespace {

// Compared letter for letter with the library's message in CheckImage, so it has to follow the
// library's wording exactly.
constexpr std::string_view kRomHolds = "ROM contents same as Image File.";

// A case-sensitive search anywhere in the message, so text before or after the phrase does not
// matter.
bool Mentions(const DiagReply& reply, std::string_view text) {
  return FieldText(reply.message).find(text) != std::string_view::npos;
}

// The ASIC entries of the adapter decide which bits of the device ID count;
// an adapter no entry names is left to the library to refuse.
bool DeviceFits(uint16_t adapter, uint16_t image) {
  // A configuration that cannot be read passes the check, and its error text is dropped here.
  std::string error;
  const std::unique_ptr<ConfigTables> config = ReadConfigFile(error);
  if (!config) return true;
  bool named = false;
  for (int k = 0; k < config->asic_count; ++k) {
    const AsicEntry& e = config->asics[k];
    // With mask 0xFFF0 and ID 0x1230, an adapter 0x1234 and an image for 0x1238 both reduce to
    // 0x1230 and fit. With mask 0xFFFF the two IDs would have to be equal.
    if ((adapter & e.device_mask) != e.device_id) continue;
    named = true;
    // An entry that takes the adapter but not the image does not end the search, since a later
    // entry may take both.
    if ((image & e.device_mask) == e.device_id) return true;
  }
  // Reaching this point with an entry that named the adapter means none of those entries took the
  // image, which is a misfit.
  return !named;
}

// The ROM read back, compared with the image programmed and the backup.
RomContents ReadBack(Session& session, const std::string& image, const GuardOptions& guard) {
  std::vector<uint8_t> rom, programmed, before;
  bool whole = true;
  // Without the ROM's bytes there is nothing to compare, so neither file is opened.
  if (!ReadPart(session, rom, true, &whole).ok()) return RomContents::kUnreadable;
  // A file that cannot be read now counts as empty; clearing drops whatever a failed read may have
  // left in the vector.
  if (!ReadWholeFile(image, programmed)) programmed.clear();
  // The backup is opened only when the run has one. MakeBackup clears the path for a blank part,
  // so no file that was never written is looked for here.
  if (!guard.no_backup && !guard.backup.empty() && !ReadWholeFile(guard.backup, before))
    before.clear();
  return CompareRom(rom, programmed, before);
}

}  // namespace

// Each entry is the long name, the short letter or 0 for none, and whether a value follows.
// ReadGuardOptions asks for the same names as strings, so a renamed option has to change in both
// places.
std::vector<OptionDef> GuardOptionDefs() {
  return {{"backup", 0, true},
          {"no-backup", 0, false},
          {"yes", 'y', false},
          {"backup-image-only", 0, false}};
}

Result ReadGuardOptions(const char* command, const ParsedArgs& args, GuardOptions& guard) {
  // The values follow the field order of GuardOptions. Assigning the whole struct also puts
  // backup_is_image back to false, which stays so until a backup has been made.
  guard = {args.Value("backup"), args.Has("no-backup"), args.Has("yes"),
           args.Has("backup-image-only")};
  const char* error = nullptr;
  // The first rule that applies gives the one message shown. Has() is asked as well as the value
  // because an empty path otherwise means the default name: `--backup ""` is refused, while
  // leaving the option out is not.
  if (args.Has("backup") && guard.no_backup)
    error = "--backup and --no-backup exclude each other";
  else if (guard.backup_image_only && guard.no_backup)
    error = "--backup-image-only and --no-backup exclude each other";
  else if (args.Has("backup") && guard.backup.empty())
    error = "--backup needs a path";
  else if (guard.backup == "-")
    error = "--backup needs a file: the standard output cannot keep a backup";
  else if (!guard.yes && !IsTerminal(stdin))
    error = "the standard input is not a terminal: confirm with --yes";
  if (error == nullptr) return Result::Success();
  return Failed(UsageError(command, error));
}

namespace {

// The file's own bytes: its header, checksum, PCI data structure and
// integrity record.
bool FileIsImage(const std::string& image, const std::string& file) {
  // `image` is the path that is opened and `file` the name put in the message; the two can differ,
  // as when an edited copy is programmed.
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(image, bytes)) return false;
  const std::string fault = ImageFault(file, bytes);
  if (fault.empty()) return true;
  ReportError(fault + "; nothing was written");
  return false;
}

// The part is known, and takes the file: its image and every byte of it.
Result PartTakesFile(Session& session, const std::string& image, FlashPlan& plan) {
  auto reply = NewReply();
  // Fills plan.part, which the size check below and later the question and backup texts rely on.
  // The reply is kept because the kFailed case shows the library's failure from it.
  const PartLearning learning = LearnPartFacts(session, plan.part, *reply);
  switch (learning.learnt) {
    case PartLearnt::kKnown: break;
    case PartLearnt::kNoScratchFile: return learning.result;
    case PartLearnt::kUnknownPart:
      ReportError("not flashing " + plan.file +
                  ": the adapter's flash part is not in the configuration, so the library "
                  "does not write it (Flash type unknown.); nothing was written");
      return learning.result;
    case PartLearnt::kRefused:
      // The library's own text would name the run's scratch file.
      ReportError("not flashing " + plan.file +
                  ": the access driver refused requests while the flash part was read to learn "
                  "its size; nothing was written");
      return learning.result;
    case PartLearnt::kFailed:
      session.ShowFailure(learning.result.status, *reply);
      ReportError("not flashing " + plan.file +
                  ": the flash part's size could not be learnt; nothing was written");
      return learning.result;
  }
  std::error_code ec;
  const std::uintmax_t bytes = FileSize(image, ec);
  // Both the file's length and the length its header claims have to fit, and an exact fit is
  // accepted. For a part of 131072 bytes, a file of 131072 passes and one of 131073 does not; a
  // 65536-byte file whose header claims 196608 is refused too.
  if (!ec && bytes <= plan.part.size && plan.image.image_length <= plan.part.size)
    return Result::Success();
  if (ec) {
    ReportError("not flashing " + plan.file + ": its size could not be read (" + ec.message() +
                "); nothing was written");
    return Failed(kExitFailed);
  }
  ReportError(Printf("not flashing %s: it holds %ju bytes (its image %u), more than the flash "
                     "part's %u (%s); nothing was written",
                     plan.file.c_str(), bytes, static_cast<unsigned>(plan.image.image_length),
                     plan.part.size, plan.part.name.c_str()));
  return Failed(kExitFailed);
}

// "113-7A100-101, version bytes 16.1.0.1, date text "2026/01/05 10:30"".
std::string Describe(const DiagImageInfo& info) {
  // The version bytes are printed in decimal, so a byte 0x10 shows as 16. The two texts come from
  // the image's own bytes and go through EscapedText before they reach the terminal.
  return Printf("%s, version bytes %u.%u.%u.%u, date text \"%s\"",
                EscapedText(FieldText(info.part_number)).c_str(), info.header_bytes[0],
                info.header_bytes[1], info.header_bytes[2], info.header_bytes[3],
                EscapedText(FieldText(info.text_50)).c_str());
}

std::string ReplacedText(const PartFacts& part) {
  if (part.blank) return "nothing: the part is blank";
  if (!part.has_image) return "no BIOS image: the part holds none at its start";
  return Describe(part.image);
}

// Needs guard.backup already filled in, so ConfirmFlash names the file before it builds the
// question. The image-only text stays conditional because which kind of backup is made is known
// only once MakeBackup has run.
std::string BackupText(const GuardOptions& guard, const PartFacts& part) {
  if (guard.no_backup) return "none: --no-backup was given, the ROM's contents are not saved";
  if (part.blank) return "none: the part is blank, there is nothing to back up";
  if (guard.backup_image_only)
    return "the whole part is saved first to " + guard.backup +
           " (the image alone when the whole part cannot be read, as --backup-image-only "
           "allows)";
  return Printf("the whole part (%u bytes) is saved first to %s", part.size,
                guard.backup.c_str());
}

}  // namespace

Result CheckImage(Session& session, const std::string& image, const std::string& file,
                  FlashPlan& plan) {
  plan.file = file;
  if (!Readable(image)) return Failed(kExitFailed);
  auto request = NewRequest(VRX_OP_LOAD_COMPARE);
  auto reply = NewReply();
  SetPath(request->image_path, sizeof request->image_path, image);
  // A nonzero status from the library is handed on as the exit status.
  if (const int status = session.Call(*request, *reply); status != 0) {
    session.ShowFailure(status, *reply);
    return Failed(status);
  }
  if (!FileIsImage(image, file)) return Failed(kExitFailed);
  // Copied out of the reply because the plan outlives it: the device ID goes into the default
  // backup name, the image information into the question.
  plan.device = reply->device_id;
  plan.image = reply->file_info;
  // The order of the arguments matters: an adapter that matches no entry passes, while an image
  // that matches none of the adapter's entries is refused.
  if (!DeviceFits(reply->device_id, reply->file_info.pcir_device_id)) {
    ReportError(Printf("the image is for device 0x%04X, the adapter is 0x%04X; nothing was written",
                       reply->file_info.pcir_device_id, reply->device_id));
    return Failed(kExitFailed);
  }
  if (Mentions(*reply, kRomHolds)) {
    ReportError("the ROM already holds this image; nothing was written");
    return Failed(kExitNothingToDo);
  }
  // Comes last because it reads the flash part to learn its size, which an image refused earlier
  // does not need.
  return PartTakesFile(session, image, plan);
}

std::string FlashQuestion(const GuardOptions& guard, const FlashPlan& plan) {
  return Printf("Program %s into the adapter's flash ROM (%s, %u bytes)?\n"
                "  now in the ROM: %s\n"
                "  %s: %s\n"
                "  backup: %s\n"
                "[y/N] ",
                plan.file.c_str(), plan.part.name.c_str(), plan.part.size,
                ReplacedText(plan.part).c_str(), plan.file.c_str(), Describe(plan.image).c_str(),
                BackupText(guard, plan.part).c_str());
}

bool AnsweredYes() {
  char answer[64] = {};
  // The newline is part of the comparison, so a "y" cut off by the end of input counts as no, and
  // so does "Yes". A line longer than 63 characters is read without its newline and cannot match.
  const bool yes = std::fgets(answer, sizeof answer, stdin) != nullptr &&
                   (std::strcmp(answer, "y\n") == 0 || std::strcmp(answer, "Y\n") == 0 ||
                    std::strcmp(answer, "yes\n") == 0 || std::strcmp(answer, "YES\n") == 0);
  if (!yes) ReportError("nothing was written");
  return yes;
}

bool ConfirmFlash(GuardOptions& guard, const FlashPlan& plan) {
  // Done before --yes is looked at, because a run without a question still needs a path for
  // MakeBackup.
  if (!guard.no_backup && guard.backup.empty())
    guard.backup = DefaultBackupPath(plan.device, LocalTimestamp());
  if (guard.yes) return true;
  // Asked on stderr, which keeps stdout free for the command's own output, such as the JSON
  // object.
  std::fputs(FlashQuestion(guard, plan).c_str(), stderr);
  std::fflush(stderr);
  return AnsweredYes();
}

Result ReadyToProgram(Session& session, const std::string& image, const std::string& file,
                      GuardOptions& guard) {
  FlashPlan plan;
  if (const Result checked = CheckImage(session, image, file, plan); !checked.ok()) return checked;
  if (!ConfirmFlash(guard, plan)) return Failed(kExitFailed);
  return MakeBackup(session, guard);
}

Result MakeBackup(Session& session, GuardOptions& guard) {
  if (guard.no_backup) return Result::Success();
  bool blank = false;
  std::uintmax_t bytes = 0;
  if (const Result saved = SaveBackup(session, guard.backup, guard.backup_image_only,
                                      guard.backup_is_image, blank, bytes);
      !saved.ok())
    return saved;
  // Clearing the path and setting no_backup together makes the later steps treat the run as one
  // without a backup: no backup_path in the JSON, no restore command, no file opened for the
  // read-back.
  if (blank) {
    std::fprintf(stderr, "vrxflash: the ROM is blank; there is nothing to back up\n");
    guard.backup.clear();
    guard.no_backup = true;
    return Result::Success();
  }
  // Both formats take the same arguments in the same order, the path and then the byte count; a
  // changed text has to keep to that.
  std::fprintf(stderr,
               guard.backup_is_image
                   ? "vrxflash: the image the ROM holds now is saved in %s (%ju bytes; the "
                     "image alone, not the whole part)\n"
                   : "vrxflash: the ROM's current contents are saved in %s (%ju bytes)\n",
               guard.backup.c_str(), bytes);
  return Result::Success();
}

int ProgramRom(Session& session, DiagRequest& request, DiagReply& reply) {
  const VRX_ProgressCallback progress = &ReportProgress;
  // Copies the pointer's own bytes into the request field, so the local variable need not outlive
  // this line. It has to happen before the call, which reports progress through it.
  std::memcpy(request.progress_callback, &progress, sizeof progress);
  BeginProgress(ChooseProgressStyle(session.options().quiet));
  int status = 0;
  {
    // The inner scope ends the hold as soon as the call returns, before the progress display is
    // closed.
    ProgrammingInProgress hold;
    status = session.Call(request, reply);
  }
  EndProgress();
  return status;
}

FlashVerdict DecideFlashOutcome(Session& session, int status, const DiagReply& reply,
                                const std::string& image, const GuardOptions& guard) {
  FlashVerdict v;
  v.backed_up = !guard.no_backup && !guard.backup.empty();
  const FlashReading reading = ReadFlashReply(status, FieldText(reply.message));
  v.read_back = reading.read_back;
  // The ROM is read back only on the branch that needs it; a reply that settles the outcome costs
  // no further read.
  v.outcome = reading.read_back ? Resolve(reading, ReadBack(session, image, guard))
                                : reading.outcome;
  // Keeps a bad outcome from exiting with 0: a status of 5 stays 5, while a status of 0 becomes
  // kExitFailed.
  const int failed = status != 0 ? status : kExitFailed;
  switch (v.outcome) {
    // The status is kept even when it is nonzero, so a ROM that reads back correct after a
    // reported failure still exits with that failure; AdviseAfterFlash explains the case.
    case FlashOutcome::kWrittenAndVerified: v.exit_status = status; break;
    case FlashOutcome::kNotProtected: v.exit_status = kExitUnprotected; break;
    case FlashOutcome::kNothingWritten:
      v.exit_status = reading.already_held ? kExitNothingToDo : failed;
      v.already_held = reading.already_held;
      // The backup was announced before programming; it stays, and the
      // advice names it again.
      break;
    default: v.exit_status = failed; break;
  }
  return v;
}

void AdviseAfterFlash(const FlashVerdict& v, const Session& session, const GuardOptions& guard) {
  switch (v.outcome) {
    case FlashOutcome::kWrittenAndVerified:
      // A plain success needs no advice and prints nothing.
      if (v.exit_status == 0) return;
      std::fprintf(stderr,
                   "vrxflash: the ROM holds the new image (read back whole), but the flash "
                   "reported a failure\n");
      if (v.backed_up)
        std::fprintf(stderr, "vrxflash: the ROM's previous contents are saved in %s\n",
                     guard.backup.c_str());
      return;
    case FlashOutcome::kNotProtected:
      std::fprintf(stderr,
                   "vrxflash: the new image is written and verified, but the flash part is not "
                   "write-protected\n");
      return;
    case FlashOutcome::kNothingWritten:
      std::fprintf(stderr, v.already_held
                               ? "vrxflash: the ROM already holds this image; nothing was written\n"
                               : "vrxflash: nothing was written\n");
      if (v.backed_up)
        std::fprintf(stderr,
                     v.read_back
                         ? "vrxflash: the ROM reads back as it was; its contents stay saved in %s\n"
                         : "vrxflash: the ROM is as it was; its contents stay saved in %s\n",
                     guard.backup.c_str());
      return;
    default:
      break;
  }
  // The outcomes left here may have changed the ROM, so the restore command is given. It depends
  // on backup_is_image because the restore command of this program takes whole-part backups alone.
  if (v.backed_up)
    std::fprintf(stderr,
                 "vrxflash: the ROM's previous contents are saved in %s\n"
                 "vrxflash: to restore them, run: %s\n",
                 guard.backup.c_str(), RestoreCommand(session.options(), guard.backup, guard.backup_is_image).c_str());
  else
    std::fprintf(stderr, "vrxflash: the ROM may hold a partly written image\n");
}

JsonShape FlashJsonShape(const FlashVerdict& v, const GuardOptions& guard) {
  JsonShape shape;
  shape.extra.emplace_back("outcome", OutcomeName(v.outcome));
  // The same test that sets backed_up in the verdict, so the path appears just when the run kept a
  // backup.
  if (!guard.no_backup && !guard.backup.empty()) shape.extra.emplace_back("backup_path", guard.backup);
  shape.omit_zero_arrays = true;
  return shape;
}

}  // namespace vrx::cli
