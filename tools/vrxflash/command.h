// What every subcommand does around its library calls: parsing its command
// line, showing a reply, and the subcommands themselves.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "command_line.h"
#include "edits.h"
#include "file_api.h"
#include "input_file.h"
#include "pending_file.h"
#include "session.h"

namespace vrx::cli {

struct CommandLine {
  ParsedArgs args;
  CommonOptions common;
};

// Parses argv[2..] with the common options and `extra`, expecting
// `operands` operands. False when the command is already finished (help
// shown, or a usage error reported); `exit_status` is then its status.
bool ParseCommand(int argc, char** argv, const char* help, std::vector<OptionDef> extra,
                  std::size_t operands, CommandLine& line, int& exit_status);

// Reports a usage error of `command` and gives the status for it.
int UsageError(const char* command, const std::string& error);

using Blocks = std::function<void(std::FILE*)>;

using JsonTexts = std::vector<std::pair<std::string, std::string>>;

// How a reply is shown as JSON: texts added to it, members of the command's
// own ("\"key\":value,..."; put after "exit" and "error"), and whether
// arrays that hold only zeros (fields the operation does not fill) are left
// out. A failed call's arrays are always left out when they hold only zeros.
struct JsonShape {
  JsonTexts extra;
  std::string members;
  bool omit_zero_arrays = false;
};

// The reply of the command's main call: as JSON (with the exit status
// `exit_status`, and the message as "error" on failure), or the message and
// the labelled blocks on success, the message on stderr on failure.
// Returns `exit_status`.
int ShowReply(const Session& session, int status, const DiagReply& reply, const Blocks& blocks,
              const JsonShape& shape = {});
int ShowReply(const Session& session, int status, int exit_status, const DiagReply& reply,
              const Blocks& blocks, const JsonShape& shape = {});

// Runs the load and compare operation (and the table information operation
// when registers are applied) on `source` and fills the request's edit
// fields. A failure (shown) with the exit status when that fails.
// `source_info`, when given, receives the source's information block.
Result PrepareEdits(Session& session, const std::string& source, const EditOptions& edits,
                    DiagRequest& request, DiagImageInfo* source_info = nullptr);

// The library writes the file of `request` (operation 3) to the pending
// file's temporary path; it is renamed into place only when the call
// succeeded; `file.committed()` then tells it is. The reply's texts then
// name the target; a file that was not put in place is said to be saved
// nowhere (RelayedText). The status returned is the call's (0 when it was
// not made or succeeded; its failure is not shown). The text, when not
// empty, names the file and the reason it is not in place: the system's
// reason when what failed in the call was writing the file, or why it could
// not be made or put in place.
// With `offline`, a run without an adapter writes the file through it.
Result WriteThroughLibrary(Session& session, DiagRequest& request, DiagReply& reply,
                           PendingFile& file, Session::FileOperation offline = nullptr);

// --force, for the commands that write a file.
OptionDef ForceOptionDef();
Replace ReplaceFor(const ParsedArgs& args);

// The output operand of a command that writes a file. "-" is the standard
// output, which then carries the file alone (what a person reads goes to
// stderr); with --json, whose document is the standard output, it is a
// usage error (a failure with its exit status, the error shown).
Result AcceptOutput(const char* command, const std::string& path);

int RunInfo(int argc, char** argv);
int RunDetect(int argc, char** argv);
int RunFlash(int argc, char** argv);
int RunSave(int argc, char** argv);
int RunEdit(int argc, char** argv);
int RunTables(int argc, char** argv);
int RunRaw(int argc, char** argv);
int RunVerify(int argc, char** argv);
int RunList(int argc, char** argv);
int RunMap(int argc, char** argv);
int RunRestore(int argc, char** argv);
int RunDiff(int argc, char** argv);
int RunRecording(int argc, char** argv);

}  // namespace vrx::cli
