// VRX_Diag: one user action from bring-up to the reply. RunDiag does the
// work on a given Context; VRX_Diag owns the process-wide one.
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "config/config_location.h"
#include "config/config_reader.h"
#include "config/identify.h"
#include "core/result.h"
#include "core/text.h"
#include "entry/call_lock.h"
#include "entry/diag_call.h"
#include "flash/rom_window.h"
#include "hw/bringup.h"
#include "hw/fast_write.h"
#include "operations/operations.h"
#include "hw/taped_platform.h"
#include "platform/portable_platform.h"
#include "platform/sim_hook.h"

namespace vrx {
namespace {

constexpr std::size_t kMessageSize = 1024;
constexpr std::size_t kPathFieldSize = sizeof DiagRequest{}.image_path;
static_assert(sizeof DiagRequest{}.source_path == kPathFieldSize);

constexpr const char* kNoRequest = "No request record was passed to VRX_Diag.\n";
constexpr const char* kNoModulePath = "Can't find DLL & CFG path!\n";
constexpr const char* kCannotOpenConfig = "Error in opening configuration file \"VRXVBIOS.CFG\".\n";
constexpr const char* kUnsupportedDevice =
    "This utility does not support this graphic device.\nBIOS structure maybe slightly "
    "different.\n";
constexpr const char* kNoMemory = "Memory allocation error.\n";
constexpr const char* kNoAsic = "No ASIC is defined in \"VRXVBIOS.CFG\".\n";
constexpr const char* kNoRom = "No ROM is defined in \"VRXVBIOS.CFG\".\n";
constexpr const char* kFastWriteOn =
    "FW is enabled, please close all applications and reboot system\n";
constexpr const char* kFastWriteRegistry = "Cannot write to FW registry key\n";
constexpr const char* kDriverFailedIdentifying =
    "The access driver failed while the adapter was being identified.\n";

// The places of config/config_location.h. False when the program's path is
// needed and cannot be read.
bool ConfigurationPaths(Platform& platform, std::vector<std::string>& paths) {
  const std::string home = ConfigurationHome();
  if (!home.empty()) {
    paths = {ConfigurationIn(home)};
    return true;
  }
  std::string module;
  if (!platform.ModulePath(module)) return false;
  paths = ConfigurationBesideProgram(module);
  return true;
}

std::unique_ptr<File> OpenConfiguration(Platform& platform, const std::vector<std::string>& paths) {
  for (const std::string& path : paths)
    if (std::unique_ptr<File> file = platform.OpenFile(path, FileMode::kRead)) return file;
  return nullptr;
}

// The whole file as text mode would deliver it: CR LF becomes LF.
std::string ReadText(File& file) {
  std::string raw;
  char chunk[4096];
  for (std::size_t n; (n = file.Read(chunk, sizeof chunk)) > 0;) raw.append(chunk, n);
  file.Close();
  std::string text;
  text.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') continue;
    text.push_back(raw[i]);
  }
  return text;
}

// The host's fields may lack their terminators; the operations get a copy
// in which every text ends inside its own field.
void TerminateTexts(DiagRequest& r) {
  r.image_path[sizeof r.image_path - 1] = '\0';
  r.source_path[sizeof r.source_path - 1] = '\0';
  r.new_part_number[sizeof r.new_part_number - 1] = '\0';
  r.tv_standard_text[sizeof r.tv_standard_text - 1] = '\0';
  r.multimedia_text[sizeof r.multimedia_text - 1] = '\0';
}

// A path that fills its whole field has no end: cut at the field's last
// byte it may name another file, so the operation that reads it is refused.
// Succeeds when every path the operation reads ends inside its field; else
// fails naming the first that does not.
Result CheckPathsTerminated(const DiagRequest& r) {
  const auto unterminated = [](const char (&field)[kPathFieldSize]) {
    return std::memchr(field, '\0', sizeof field) == nullptr;
  };
  const auto refused = [](const char* field) {
    return Result::Failure(
        Printf("The request's %s has no terminating NUL within its %d bytes; no file was "
               "opened.",
               field, static_cast<int>(kPathFieldSize)));
  };
  switch (r.operation) {
    case VRX_OP_LOAD_COMPARE:
    case VRX_OP_FLASH:
    case VRX_OP_SAVE:
    case VRX_OP_TABLE_INFO:
      if (unterminated(r.image_path)) return refused("image_path");
      if (r.operation == VRX_OP_SAVE && r.source == 0 && unterminated(r.source_path))
        return refused("source_path");
      return Result::Success();
    default:
      return Result::Success();
  }
}

int16_t Fail(DiagReply& reply, const Result& result) {
  SetText(reply.message, result.text);
  return result.status;
}

// What came of an operation: its status, and whether the closing step runs.
struct Outcome {
  int16_t status;
  bool close = true;
};

Outcome RunFlash(Context& ctx, void* window, const DiagRequest& request, DiagReply& reply) {
  if (FastWriteEnabled(ctx)) {
    SetText(reply.message, SetFastWriteSwitch(ctx) == 1 ? kFastWriteOn : kFastWriteRegistry);
    return {2, false};
  }
  const int16_t status = FlashOperation(ctx, window, request, reply);
  if (HasFastWriteSwitch(ctx) && ClearFastWriteSwitch(ctx) == 0) {
    SetText(reply.message, kFastWriteRegistry);
    return {2, false};
  }
  return {status};
}

Outcome Dispatch(Context& ctx, void* window, const DiagRequest& request, DiagReply& reply) {
  switch (request.operation) {
    case VRX_OP_LOAD_COMPARE: return {LoadCompareOperation(ctx, window, request, reply)};
    case VRX_OP_DETECT: return {DetectOperation(ctx, window, reply)};
    case VRX_OP_FLASH: return RunFlash(ctx, window, request, reply);
    case VRX_OP_SAVE: return {SaveOperation(ctx, window, request, reply)};
    case VRX_OP_TABLE_INFO: return {TableInformationOperation(ctx, window, request, reply)};
    default: return {0};  // an unknown operation runs nothing
  }
}

// Once the adapter is reachable: identifies it, reads the configuration
// and runs the operation the request names.
int16_t RunAfterBringUp(Context& ctx, void* window, const DiagRequest& request, const Result& paths,
                        DiagReply& reply, char* local, bool real_reply) {
  IdentifyAdapter(ctx);
  std::memcpy(&ctx.progress, request.progress_callback, sizeof ctx.progress);

  std::vector<std::string> config_paths;
  if (!ConfigurationPaths(*ctx.platform, config_paths)) {
    SetText(local, kMessageSize, kNoModulePath);
    SetText(reply.message, local);
    return 2;
  }
  std::unique_ptr<File> config_file = OpenConfiguration(*ctx.platform, config_paths);
  if (!config_file) {
    SetText(local, kMessageSize, kCannotOpenConfig);
    SetText(reply.message, local);
    return 2;
  }

  if (!ctx.adapter.Supported()) {
    // An adapter read through a driver that stopped answering is not an
    // unsupported adapter.
    SetText(reply.message, ctx.refusals.refused() ? kDriverFailedIdentifying : kUnsupportedDevice);
    return 2;
  }

  ctx.config.reset(new (std::nothrow) ConfigTables());
  if (!ctx.config) {
    SetText(local, kMessageSize, kNoMemory);
    SetText(reply.message, local);
    return 2;
  }

  ReadConfiguration(ReadText(*config_file), *ctx.config);
  config_file.reset();
  const char* table_error = ctx.config->asic_count == 0  ? kNoAsic
                            : ctx.config->rom_count == 0 ? kNoRom
                                                         : nullptr;
  if (table_error != nullptr) {
    SetText(local, kMessageSize, table_error);
    SetText(reply.message, local);
    return 2;
  }

  const Outcome outcome =
      !paths.ok() ? Outcome{Fail(reply, paths)} : Dispatch(ctx, window, request, reply);
  if (outcome.close && real_reply) {
    reply.device_id = ctx.adapter.device_id;
    reply.vendor_id = ctx.snapshot.pci_vendor_id;
  }
  return outcome.status;
}

// A call in which the driver refused a request has not done what its text
// says: it fails, and its message ends with a line that says why.
// Ends the message with `line`, shortening the text before it when both do
// not fit, and fails the call.
int16_t FailWithLine(DiagReply& reply, const std::string& line, int16_t status) {
  std::string text(FieldText(reply.message));
  const std::size_t room = kMessageSize - 1 - line.size() - 1;
  if (text.size() > room) text.resize(room);
  if (!text.empty() && text.back() != '\n') text += '\n';
  SetText(reply.message, text + line);
  return status == 0 ? 1 : status;
}

int16_t ReportRefusals(const RefusalLog& refusals, DiagReply& reply, int16_t status) {
  if (refusals.refused() == 0) return status;
  return FailWithLine(reply, refusals.Summary(), status);
}

// Identifying a parallel part (detect, flash, save, and opening the ROM
// for any of them) may have changed bytes it could not put back: the ROM is
// damaged whatever else the operation found, and the user must be told.
int16_t ReportProbeChanges(const Context& ctx, DiagReply& reply, int16_t status) {
  const std::string changed = ProbeChangeText(ctx);
  if (changed.empty()) return status;
  return FailWithLine(reply, changed, status);
}

}  // namespace

namespace {

int16_t RunCall(Context& ctx, void* window, DiagRequest* request, DiagReply* reply) {
  char local[kMessageSize] = {};
  ctx.host_window = window;
  ctx.refusals.Start();
  ctx.rom_access.probe_changed = ChangedRanges{};

  // A null reply still gives the operations somewhere to write.
  std::unique_ptr<DiagReply> scratch;
  if (reply == nullptr) scratch = std::make_unique<DiagReply>();
  DiagReply& out = reply != nullptr ? *reply : *scratch;

  const int16_t brought_up = BringUpAccess(ctx, window, local);
  if (brought_up != 0) {
    SetText(out.message, local);
    return ReportRefusals(ctx.refusals, out, brought_up);
  }

  auto copy = std::make_unique<DiagRequest>(*request);
  const Result paths = CheckPathsTerminated(*copy);
  TerminateTexts(*copy);

  int16_t status = 2;
  try {
    status = RunAfterBringUp(ctx, window, *copy, paths, out, local, reply != nullptr);
  } catch (...) {
    ctx.config.reset();
    ctx.platform->CallFinished();
    throw;
  }
  status = ReportProbeChanges(ctx, out, status);
  ctx.config.reset();
  ctx.platform->CallFinished();
  return ReportRefusals(ctx.refusals, out, status);
}

}  // namespace

int16_t RunDiag(Context& ctx, void* window, DiagRequest* request, DiagReply* reply) {
  if (request == nullptr) {
    if (reply != nullptr) SetText(reply->message, kNoRequest);
    return 2;
  }
  ctx.platform->CallStarted(request->operation);
  int16_t status = 2;
  try {
    status = RunCall(ctx, window, request, reply);
  } catch (...) {
    ctx.platform->CallEnded();
    throw;
  }
  // The platform may have the last word (a replay that left its recording).
  const std::string override_text = ctx.platform->CallEnded();
  if (override_text.empty()) return status;
  if (reply != nullptr) SetText(reply->message, override_text);
  return 2;
}

namespace {

// The process-wide platform and context, chosen once per process.
struct ProcessState {
  std::unique_ptr<Platform> system;
  std::unique_ptr<Platform> simulated;
  std::unique_ptr<Platform> recording;  // VRXVBIOS_RECORD: around the one above
  std::unique_ptr<Context> context;
  std::string error;  // why no platform could be made
};

std::unique_ptr<ProcessState> MakeProcessState() {
  auto state = std::make_unique<ProcessState>();
  state->system = CreateSystemPlatform();
  Platform* platform = state->system.get();
  const char* backend = std::getenv("VRXVBIOS_BACKEND");
  if (backend != nullptr && std::strcmp(backend, "sim") == 0) {
    const char* board = std::getenv("VRXVBIOS_SIM");
    std::string error;
    state->simulated =
        CreateSimulatedPlatform(*state->system, board != nullptr ? board : "", error);
    if (!state->simulated) {
      state->error = error.empty() ? "The simulated adapter could not be built." : error;
      return state;
    }
    platform = state->simulated.get();
  }
  const char* record = std::getenv("VRXVBIOS_RECORD");
  if (record != nullptr && *record != '\0') {
    state->recording = CreateRecordingPlatform(*platform, record, state->error);
    if (!state->recording) return state;
    platform = state->recording.get();
  }
  state->context = std::make_unique<Context>(*platform);
  return state;
}

ProcessState& Process() {
  static std::unique_ptr<ProcessState> state = MakeProcessState();
  return *state;
}

void ReportFailure(DiagReply* reply, const std::string& text) {
  if (reply == nullptr) return;
  SetText(reply->message, text);
  if (text.empty() || text.back() != '\n') AppendText(reply->message, "\n");
}

}  // namespace
}  // namespace vrx

extern "C" VRX_API int16_t VRX_CALL VRX_Diag(void* window, DiagRequest* request,
                                             DiagReply* reply) {
  try {
    vrx::ProcessState& process = vrx::Process();
    if (!process.context) {
      vrx::ReportFailure(reply, process.error);
      return 2;
    }
    vrx::CallLock lock(*process.context->platform);
    if (lock.AdapterBusy()) {
      // A recording is kept whole after this call too.
      const std::string replaced = process.context->platform->CallEnded();
      vrx::ReportFailure(reply, replaced.empty() ? vrx::kAdapterInUse : replaced);
      return 2;
    }
    return vrx::RunDiag(*process.context, window, request, reply);
  } catch (const std::exception& e) {
    vrx::ReportFailure(reply, std::string("Internal error: ") + e.what());
  } catch (...) {
    vrx::ReportFailure(reply, "Internal error.");
  }
  return 2;
}
