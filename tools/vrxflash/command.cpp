#include "command.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "clock_trial.h"
#include "core/text.h"
#include "json.h"
#include "offline.h"
#include "os.h"
#include "print.h"
#include "terminal_text.h"

namespace vrx::cli {

namespace {

// A directory, an unreadable or an empty board is named at once; the
// simulator would take it for a board without a ROM.
bool UsableBoard(const std::string& path) {
  std::error_code ec;
  const char* problem = nullptr;
  if (std::filesystem::is_directory(path, ec)) problem = "it is a directory";
  std::FILE* f = problem ? nullptr : std::fopen(path.c_str(), "rb");
  std::string reason = problem ? problem : f == nullptr ? LastErrorText() : "";
  if (f != nullptr) {
    if (std::fgetc(f) == EOF) reason = "it is empty";
    std::fclose(f);
  }
  if (reason.empty()) return true;
  std::fprintf(stderr, "vrxflash: cannot use the board file %s: %s\n", path.c_str(), reason.c_str());
  return false;
}

}  // namespace

int UsageError(const char* command, const std::string& error) {
  std::fprintf(stderr, "vrxflash: %s\nTry 'vrxflash %s%s--help'.\n", error.c_str(), command,
               *command ? " " : "");
  return kExitUsage;
}

bool ParseCommand(int argc, char** argv, const char* help, std::vector<OptionDef> extra,
                  std::size_t operands, CommandLine& line, int& exit_status) {
  const char* command = argv[1];
  std::vector<OptionDef> defs(CommonOptionDefs().begin(), CommonOptionDefs().end());
  defs.insert(defs.end(), extra.begin(), extra.end());
  std::string error;
  if (!ParseArgs(argc, argv, 2, defs, line.args, error)) {
    exit_status = UsageError(command, error);
    return false;
  }
  if (line.args.Has("help")) {
    std::fputs(help, stdout);
    exit_status = 0;
    return false;
  }
  if (line.args.operands.size() != operands) {
    exit_status = UsageError(
        command, line.args.operands.size() < operands ? "missing operand"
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
  return true;
}

int ShowReply(const Session& session, int status, const DiagReply& reply, const Blocks& blocks,
              const std::vector<std::pair<std::string, std::string>>& extra) {
  if (session.options().json) {
    std::printf("%s\n", ReplyJson(status, reply, extra).c_str());
    if (status != 0) session.ShowHint(status, reply);
    return status;
  }
  if (status != 0) {
    session.ShowFailure(status, reply);
    return status;
  }
  const std::string text = TerminalText(FieldText(reply.message), !session.offline());
  PrintText(stdout, text);
  if (blocks) {
    if (!text.empty()) std::fputc('\n', stdout);
    blocks(stdout);
  }
  return status;
}

bool WriteThroughLibrary(Session& session, DiagRequest& request, DiagReply& reply,
                         PendingFile& file, int& status, std::string& error,
                         Session::FileOperation offline) {
  status = 0;
  if (!file.Create(error)) return false;
  if (!SetPath(request.image_path, sizeof request.image_path, file.temp())) {
    error = "the path is too long: " + file.target();
    return false;
  }
  status = offline != nullptr ? session.CallOnFile(request, reply, offline)
                              : session.Call(request, reply);
  const std::string message = NameTarget(std::string(FieldText(reply.message)), file);
  SetText(reply.message, message);
  if (status != 0) return false;
  if (!file.Commit(error)) return false;
  SetText(reply.file_path, file.target());
  return true;
}

bool Readable(const std::string& path) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) {
    std::fprintf(stderr, "vrxflash: cannot read %s: it is a directory\n", path.c_str());
    return false;
  }
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) {
    std::fprintf(stderr, "vrxflash: cannot read %s: %s\n", path.c_str(), LastErrorText().c_str());
    return false;
  }
  std::fclose(f);
  return true;
}

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes) {
  if (!Readable(path)) return false;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return Readable(path);
  uint8_t chunk[4096];
  for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;)
    bytes.insert(bytes.end(), chunk, chunk + n);
  const bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) std::fprintf(stderr, "vrxflash: cannot read %s: %s\n", path.c_str(), LastErrorText().c_str());
  return !failed;
}

bool PrepareEdits(Session& session, const std::string& source, const EditOptions& edits,
                  DiagRequest& request, int& status, DiagImageInfo* source_info) {
  auto load = NewRequest(VRX_OP_LOAD_COMPARE);
  auto loaded = NewReply();
  SetPath(load->image_path, sizeof load->image_path, source);
  status = session.CallOnFile(*load, *loaded, &OfflineLoadCompare);
  if (status != 0) {
    session.ShowFailure(status, *loaded);
    return false;
  }
  std::unique_ptr<DiagReply> tables;
  if (edits.apply_registers != 0) {
    auto read = NewRequest(VRX_OP_TABLE_INFO);
    tables = NewReply();
    SetPath(read->image_path, sizeof read->image_path, source);
    status = session.CallOnFile(*read, *tables, &OfflineTableInformation);
    if (status != 0) {
      session.ShowFailure(status, *tables);
      return false;
    }
  }
  std::vector<std::string> warnings;
  FillEditFields(edits, {&loaded->file_info, tables.get()}, request, warnings);
  for (const std::string& warning : warnings) std::fprintf(stderr, "vrxflash: %s\n", warning.c_str());
  SettleClocks(session, request, loaded->file_info,
               {edits.memory_clock_mhz.has_value(), edits.engine_clock_mhz.has_value()});
  if (source_info != nullptr) *source_info = loaded->file_info;
  return true;
}

}  // namespace vrx::cli
