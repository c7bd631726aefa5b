#include "command.h"

#include <cstdio>

#include "core/text.h"
#include "json.h"
#include "print.h"

namespace vrx::cli {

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
  PrintText(stdout, FieldText(reply.message));
  if (blocks) {
    if (!FieldText(reply.message).empty()) std::fputc('\n', stdout);
    blocks(stdout);
  }
  return status;
}

bool PrepareEdits(Session& session, const std::string& source, const EditOptions& edits,
                  DiagRequest& request, int& status) {
  auto load = NewRequest(VRX_OP_LOAD_COMPARE);
  auto loaded = NewReply();
  SetPath(load->image_path, sizeof load->image_path, source);
  status = session.Call(*load, *loaded);
  if (status != 0) {
    session.ShowFailure(status, *loaded);
    return false;
  }
  std::unique_ptr<DiagReply> tables;
  if (edits.apply_registers != 0) {
    auto read = NewRequest(VRX_OP_TABLE_INFO);
    tables = NewReply();
    SetPath(read->image_path, sizeof read->image_path, source);
    status = session.Call(*read, *tables);
    if (status != 0) {
      session.ShowFailure(status, *tables);
      return false;
    }
  }
  FillEditFields(edits, {&loaded->file_info, tables.get()}, request);
  return true;
}

}  // namespace vrx::cli
