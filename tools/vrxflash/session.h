// One run of vrxflash against the library: the options every subcommand
// shares, the choice of back end and the calls of VRX_Diag.
#pragma once

#include <memory>
#include <string>

#include "command_line.h"
#include "exit_status.h"
#include "file_api.h"
#include "vrxvbios/vrx_diag.h"

namespace vrx::cli {


struct CommonOptions {
  std::string sim_board;  // empty: the platform's own back end
  std::string record;     // --record: where the library writes its recording
  bool json = false;
  bool quiet = false;
};

// The options of CommonOptions, for ParseArgs.
std::span<const OptionDef> CommonOptionDefs();
CommonOptions ReadCommonOptions(const ParsedArgs& args);

// Zero-filled records on the heap (the reply is 19 KB).
std::unique_ptr<DiagRequest> NewRequest(int16_t operation);
std::unique_ptr<DiagReply> NewReply();

// Copies a path into a request field; false when it does not fit.
bool SetPath(char* field, std::size_t size, const std::string& path);

class Session {
 public:
  explicit Session(const CommonOptions& options);
  // After a run that wrote the part of a simulated board that keeps its ROM
  // in memory only, says once on stderr that the write is gone with the run.
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  const CommonOptions& options() const { return options_; }

  // One call of VRX_Diag.
  int Call(DiagRequest& request, DiagReply& reply);

  // A call that reads (or writes) files only. When no adapter can be
  // reached it runs `offline`, the library's own code linked in, instead:
  // for this call and every later one, saying so once on stderr.
  using FileOperation = int (*)(const DiagRequest&, DiagReply&);
  int CallOnFile(DiagRequest& request, DiagReply& reply, FileOperation offline);
  bool offline() const { return offline_; }
  // Every later file call runs `offline` on the file alone, adapter or not,
  // without the line about the adapter: for a file the adapter's library
  // cannot take whole.
  void UseFileAlone() { file_alone_ = true; }

  // Setup failed on the platform's own back end before an adapter was reached.
  bool NoAdapterReached(int status, const DiagReply& reply) const;

  // A failed call on stderr: the reply's message as the library wrote it
  // and, when setup failed on the platform's own back end before an
  // adapter was reached, a line saying so and naming the sample board.
  void ShowFailure(int status, const DiagReply& reply) const;
  // Only that line, for a reply shown otherwise (JSON).
  void ShowHint(int status, const DiagReply& reply) const;

 private:
  // The board file of the simulated adapter, when one is used.
  std::string SimulatedBoard() const;

  CommonOptions options_;
  bool offline_ = false;
  bool file_alone_ = false;
  bool said_offline_ = false;  // kNoAdapterLine was shown
  bool wrote_part_ = false;  // a programming call reached the adapter
};

}  // namespace vrx::cli
