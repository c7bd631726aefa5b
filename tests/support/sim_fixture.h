// Runs calls of the library on a simulated board: the board file, its ROM
// file and VRXVBIOS.CFG are written into a fresh temporary directory beside
// a pretend host program; a FakePlatform (virtual clock) is wrapped by the
// simulator's platform, and RunDiag works on one Context for the board's
// whole life, as one host process would.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/context.h"
#include "support/fake_platform.h"
#include "vrxvbios/vrx_diag.h"

namespace vrx::test {

struct SimBoardSetup {
  // Board-file lines. The fixture adds "rom rom.bin" when `rom` is given and
  // "persist 1" and "clock virtual" unless the text sets them itself.
  std::string board;
  std::optional<std::vector<uint8_t>> rom;
  // VRXVBIOS.CFG; unset: the sample configuration in data/.
  std::optional<std::string> config;
};

// What the library runs on instead of the simulator's platform: one built
// around it (a test's recording layer, say).
using PlatformWrap = std::function<std::unique_ptr<Platform>(Platform& simulated)>;

class SimBoard {
 public:
  explicit SimBoard(const SimBoardSetup& setup, const PlatformWrap& wrap = nullptr);
  ~SimBoard();
  SimBoard(const SimBoard&) = delete;
  SimBoard& operator=(const SimBoard&) = delete;

  // False when the board could not be built; error() says why.
  bool ok() const { return sim_ != nullptr; }
  const std::string& error() const { return error_; }

  // One call of the library, as VRX_Diag would make it.
  int16_t Run(DiagRequest& request, DiagReply& reply, void* window = nullptr);

  // The part's contents as the simulator last persisted them (the ROM file).
  std::vector<uint8_t> Rom() const;
  // The part's whole array as it is now.
  std::vector<uint8_t> PartContents();
  // A register of the simulated adapter, read without side effects.
  uint32_t PeekRegister(uint32_t offset);

  // A path inside the board's directory, and whole-file helpers there.
  std::string Path(const std::string& name) const;
  bool WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) const;
  std::optional<std::vector<uint8_t>> ReadFile(const std::string& name) const;

  FakePlatform& base() { return base_; }
  Platform& platform() { return *sim_; }
  Context& context() { return *ctx_; }

 private:
  std::string dir_;
  std::string error_;
  FakePlatform base_;
  std::unique_ptr<Platform> sim_;
  std::unique_ptr<Platform> wrapped_;
  std::unique_ptr<Context> ctx_;
};

// Zero-filled records on the heap (the reply is 19 KB).
std::unique_ptr<DiagRequest> NewRequest(int16_t operation);
std::unique_ptr<DiagReply> NewReply();

// The sample configuration file of the source tree.
std::string SampleConfigText();

}  // namespace vrx::test
