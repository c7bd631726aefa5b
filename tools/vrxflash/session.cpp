#include "session.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "board_storage.h"
#include "config_file.h"
#include "core/text.h"
#include "file_api.h"
#include "hw/recording_format.h"
#include "offline.h"
#include "os.h"
#include "print.h"
#include "report.h"
#include "terminal_text.h"

namespace vrx::cli {
namespace {

constexpr OptionDef kCommonDefs[] = {
    {"sim", 0, true}, {"record", 0, true}, {"json", 0, false}, {"quiet", 'q', false}, {"help", 'h', false}};

// Setup failures that come after the adapter was reached: no hint for them.
constexpr std::string_view kReachedAdapter[] = {
    "Can't find DLL & CFG path!",
    "Error in opening configuration file",
    "This utility does not support this graphic device.",
    "Memory allocation error.",
    "No ASIC is defined in",
    "No ROM is defined in",
    "FW is enabled",
    "Cannot write to FW registry key",
};

bool AdapterWasReached(const DiagReply& reply) {
  const std::string_view message = FieldText(reply.message);
  for (std::string_view text : kReachedAdapter)
    if (message.starts_with(text)) return true;
  return false;
}

}  // namespace

std::span<const OptionDef> CommonOptionDefs() { return kCommonDefs; }

CommonOptions ReadCommonOptions(const ParsedArgs& args) {
  CommonOptions o;
  o.sim_board = args.Value("sim");
  o.record = args.Value("record");
  o.json = args.Has("json");
  o.quiet = args.Has("quiet");
  return o;
}

std::unique_ptr<DiagRequest> NewRequest(int16_t operation) {
  auto request = std::make_unique<DiagRequest>();
  std::memset(request.get(), 0, sizeof *request);
  request->operation = operation;
  return request;
}

std::unique_ptr<DiagReply> NewReply() {
  auto reply = std::make_unique<DiagReply>();
  std::memset(reply.get(), 0, sizeof *reply);
  return reply;
}

bool SetPath(char* field, std::size_t size, const std::string& path) {
  if (path.size() >= size || path.find('\0') != std::string::npos) return false;
  SetText(field, size, path);
  return true;
}

Session::Session(const CommonOptions& options) : options_(options) {
  // The library picks its back end at its first call, from the environment.
  if (!options_.sim_board.empty()) {
    SetEnvironment("VRXVBIOS_BACKEND", "sim");
    SetEnvironment("VRXVBIOS_SIM", options_.sim_board.c_str());
  }
  if (!options_.record.empty()) SetEnvironment("VRXVBIOS_RECORD", options_.record.c_str());
}

Session::~Session() {
  if (!wrote_part_) return;
  const std::string board = SimulatedBoard();
  // A replayed recording keeps no ROM of its own to lose.
  if (board.empty() || recording::IsRecordingFile(board)) return;
  const std::string note = MemoryOnlyNote(board, ReadBoardStorage(board));
  if (!note.empty()) std::fprintf(stderr, "vrxflash: %s\n", note.c_str());
}

std::string Session::SimulatedBoard() const {
  if (!options_.sim_board.empty()) return options_.sim_board;
  const char* backend = std::getenv("VRXVBIOS_BACKEND");
  const char* board = std::getenv("VRXVBIOS_SIM");
  if (backend && std::string_view(backend) == "sim" && board) return board;
  return "";
}

int Session::Call(DiagRequest& request, DiagReply& reply) {
  const int status = VRX_Diag(nullptr, &request, &reply);
  reply.message[sizeof reply.message - 1] = '\0';
  // Operation 2 is the one that writes the part (flash, restore, raw 2).
  if (request.operation == VRX_OP_FLASH && status != VRX_STATUS_SETUP_FAILED) wrote_part_ = true;
  return status;
}

int Session::CallOnFile(DiagRequest& request, DiagReply& reply, FileOperation offline) {
  if (!offline_ && !file_alone_) {
    const int status = Call(request, reply);
    if (!NoAdapterReached(status, reply)) return status;
    offline_ = true;
  }
  std::memset(&reply, 0, sizeof reply);
  const int status = offline(request, reply);
  // Said once, beside what the file showed: a file refused for what it
  // holds is refused with or without the adapter, and the line would only
  // blur why.
  if (status == 0 && offline_ && !said_offline_) {
    said_offline_ = true;
    std::fprintf(stderr, "%s\n", kNoAdapterLine);
  }
  return status;
}

bool Session::NoAdapterReached(int status, const DiagReply& reply) const {
  const char* backend = std::getenv("VRXVBIOS_BACKEND");
  const bool simulated =
      !options_.sim_board.empty() || (backend && std::string_view(backend) == "sim");
  return status == VRX_STATUS_SETUP_FAILED && !simulated && !AdapterWasReached(reply);
}

void Session::ShowFailure(int status, const DiagReply& reply) const {
  // --json keeps the library's own text; a person reads it in vrxflash's words.
  const std::string_view text = FieldText(reply.message);
  ReportLibraryText(JsonOutput() ? std::string(text) : TerminalText(text, true));
  ShowHint(status, reply);
}

void Session::ShowHint(int status, const DiagReply& reply) const {
  if (NoAdapterReached(status, reply)) {
    std::fprintf(stderr,
                 "vrxflash: no adapter could be reached; to try the simulated adapter, run "
                 "with --sim %s\n",
                 SampleBoardPath().c_str());
  }
}

}  // namespace vrx::cli
