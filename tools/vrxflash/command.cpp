#include "command.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

#include "clock_trial.h"
#include "command_inputs.h"
#include "core/text.h"
#include "file_api.h"
#include "json.h"
#include "offline.h"
#include "os.h"
#include "print.h"
#include "register_sets.h"
#include "report.h"
#include "terminal_text.h"

namespace vrx::cli {

namespace {

// A directory, an unreadable or an empty board is named at once; the
// simulator would take it for a board without a ROM. A FIFO or a device is
// refused as every input is: the simulator would wait on it for ever.
bool UsableBoard(const std::string& path) {
  std::string reason = InputReason(path, UINTMAX_MAX);
  if (reason.empty()) {
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
      if (std::fgetc(f) == EOF) reason = "it is empty";
      std::fclose(f);
    }
  }
  if (reason.empty()) return true;
  ReportError("cannot use the board file " + path + ": " + reason);
  return false;
}

// "missing FILE", "missing SOURCE and OUT": the operands not given, named
// as the last words of the help's usage line name them.
std::string MissingOperands(const char* help, std::size_t given, std::size_t operands) {
  const std::string_view text(help);
  std::vector<std::string_view> words;
  for (std::string_view usage = text.substr(0, text.find('\n')); !usage.empty();) {
    const std::size_t end = std::min(usage.find(' '), usage.size());
    if (end > 0) words.push_back(usage.substr(0, end));
    usage.remove_prefix(std::min(end + 1, usage.size()));
  }
  std::vector<std::string_view> names(words.end() - std::min(operands, words.size()), words.end());
  std::string missing = "missing";
  for (std::size_t i = std::min(given, names.size()); i < names.size(); ++i)
    missing += std::string(i == given ? " " : " and ") + std::string(names[i]);
  return missing;
}

}  // namespace

int UsageError(const char* command, const std::string& error) {
  ReportError(error);
  // With "flash" this suggests vrxflash flash --help; an empty command drops the extra space and
  // gives vrxflash --help.
  std::fprintf(stderr, "Try 'vrxflash %s%s--help'.\n", command, *command ? " " : "");
  return kExitUsage;
}

bool ParseCommand(int argc, char** argv, const char* help, std::vector<OptionDef> extra,
                  std::size_t operands, CommandLine& line, int& exit_status) {
  const char* command = argv[1];
  std::vector<OptionDef> defs(CommonOptionDefs().begin(), CommonOptionDefs().end());
  defs.insert(defs.end(), extra.begin(), extra.end());
  if (Result parsed = ParseArgs(argc, argv, 2, defs, line.args); !parsed.ok()) {
    exit_status = UsageError(command, parsed.text);
    return false;
  }
  if (line.args.Has("help")) {
    exit_status = ShowHelp(help);
    return false;
  }
  if (line.args.operands.size() != operands) {
    exit_status = UsageError(
        command, line.args.operands.size() < operands ? MissingOperands(help, line.args.operands.size(), operands)
                                                      : "extra operand '" +
                                                            line.args.operands[operands] + "'");
    return false;
  }
  line.common = ReadCommonOptions(line.args);
  if (line.args.Has("sim") && line.common.sim_board.empty()) {
    exit_status = UsageError(command, "--sim needs a board file");
    return false;
  }
  if (!line.common.sim_board.empty() && !UsableBoard(line.common.sim_board)) {
    exit_status = kExitSetup;
    return false;
  }
  // The board file is read (and its ROM kept) by every call of the run.
  if (!line.common.sim_board.empty()) NoteInput(line.common.sim_board);
  return true;
}

OptionDef ForceOptionDef() { return {"force", 0, false}; }

Replace ReplaceFor(const ParsedArgs& args) {
  return args.Has("force") ? Replace::kRegularFile : Replace::kNever;
}

Result AcceptOutput(const char* command, const std::string& path) {
  if (path != "-") return Result::Success();
  if (JsonOutput())
    return Failed(
        UsageError(command, "--json and \"-\" as the output both need the standard output"));
  GiveStdoutToFile();
  return Result::Success();
}

int ShowReply(const Session& session, int status, const DiagReply& reply, const Blocks& blocks,
              const JsonShape& shape) {
  return ShowReply(session, status, status, reply, blocks, shape);
}

int ShowReply(const Session& session, int status, int exit_status, const DiagReply& reply,
              const Blocks& blocks, const JsonShape& shape) {
  if (JsonOutput()) {
    PrintDocument(ReplyDocument(exit_status, status, reply, shape.members, shape.extra,
                                shape.omit_zero_arrays));
    if (status != 0) session.ShowHint(status, reply);
    return exit_status;
  }
  if (status != 0) {
    session.ShowFailure(status, reply);
    return exit_status;
  }
  std::FILE* out = TextStream();
  const std::string text = TerminalText(FieldText(reply.message), !session.offline());
  PrintText(out, text);
  if (blocks) {
    if (!text.empty()) std::fputc('\n', out);
    blocks(out);
  }
  return exit_status;
}

Result WriteThroughLibrary(Session& session, DiagRequest& request, DiagReply& reply,
                           PendingFile& file, Session::FileOperation offline) {
  std::string error;
  if (!file.Create(error)) return {0, error};
  if (!SetPath(request.image_path, sizeof request.image_path, file.temp()))
    return {0, "the path is too long: " + file.target()};
  const int status = offline != nullptr ? session.CallOnFile(request, reply, offline)
                                        : session.Call(request, reply);
  const bool committed = status == 0 && file.Commit(error);
  if (status != 0) error = file.LibraryWriteFailure(FieldText(reply.message));
  SetText(reply.message, RelayedText(FieldText(reply.message), file));
  SetText(reply.file_path, committed ? file.target() : "");
  return {static_cast<int16_t>(status), error};
}

Result PrepareEdits(Session& session, const std::string& source, const EditOptions& edits,
                    DiagRequest& request, DiagImageInfo* source_info) {
  auto load = NewRequest(VRX_OP_LOAD_COMPARE);
  auto loaded = NewReply();
  SetPath(load->image_path, sizeof load->image_path, source);
  if (const int status = session.CallOnFile(*load, *loaded, &OfflineLoadCompare); status != 0) {
    session.ShowFailure(status, *loaded);
    return Failed(status);
  }
  std::unique_ptr<DiagReply> tables;
  if (edits.apply_registers != 0) {
    auto read = NewRequest(VRX_OP_TABLE_INFO);
    tables = NewReply();
    SetPath(read->image_path, sizeof read->image_path, source);
    if (const int status = session.CallOnFile(*read, *tables, &OfflineTableInformation);
        status != 0) {
      session.ShowFailure(status, *tables);
      return Failed(status);
    }
    if (const std::string unwritten = UnwrittenRegister(edits, *tables, source);
        !unwritten.empty()) {
      ReportError(unwritten);
      return Failed(kExitFailed);
    }
  }
  std::vector<std::string> warnings;
  FillEditFields(edits, {&loaded->file_info, tables.get()}, request, warnings);
  for (const std::string& warning : warnings) std::fprintf(stderr, "vrxflash: %s\n", warning.c_str());
  SettleClocks(session, request, loaded->file_info,
               {edits.memory_clock_mhz.has_value(), edits.engine_clock_mhz.has_value()});
  if (source_info != nullptr) *source_info = loaded->file_info;
  return Result::Success();
}

}  // namespace vrx::cli
