/*
 * Builds a simulated board in a temporary directory, runs library calls on it and removes it
 * again. The constructor writes the files, then stacks the simulator on base_, the optional
 * wrapper on the simulator and the Context on the outermost platform. An early return leaves sim_
 * and ctx_ null, so ok() has to be checked before Run or context() is used. Calls made through Run
 * share that one Context.
 */
#include "support/sim_fixture.h"

#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>

#include "entry/diag_call.h"
#include "platform/sim_hook.h"
#include "sim/sim_platform.h"

namespace vrx::test {
namespace {

namespace fs = std::filesystem;

#if defined(_WIN32)
// Windows has no mkdtemp: try random names until one is new.
std::string MakeTempDir() {
  std::random_device seed;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path dir = fs::temp_directory_path() / ("vrx-sim-" + std::to_string(seed()));
    std::error_code error;
    // Returns false for a name already taken as well as for an error, so both lead to the next
    // attempt; after 100 the result is empty.
    if (fs::create_directory(dir, error)) return dir.string();
  }
  return {};
}
#else
std::string MakeTempDir() {
  std::string pattern = (fs::temp_directory_path() / "vrx-sim-XXXXXX").string();
  // mkdtemp replaces the X's in place, so `pattern` holds the real name afterwards.
  if (mkdtemp(pattern.data()) == nullptr) return {};
  return pattern;
}
#endif

// Compares the whole first word of each line: "persist 0" has the key `persist`, while "persistent
// 1" does not.
bool HasKey(const std::string& text, const std::string& key) {
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string first;
    if (words >> first && first == key) return true;
  }
  return false;
}

bool WriteBytes(const std::string& path, const void* data, std::size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  return static_cast<bool>(out);
}

}  // namespace

std::string SampleConfigText() {
  // The three steps drop the file name, `support` and `tests`, which leaves the source root. If
  // the file can't be opened, the text comes back empty.
  const fs::path source = fs::path(__FILE__).parent_path().parent_path().parent_path();
  std::ifstream in(source / "data" / "VRXVBIOS.CFG", std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

SimBoard::SimBoard(const SimBoardSetup& setup, const PlatformWrap& wrap) {
  dir_ = MakeTempDir();
  if (dir_.empty()) {
    error_ = "cannot create a temporary directory";
    return;
  }
  // The newline keeps the lines added below separate from a last line that has none of its own.
  std::string board = setup.board + "\n";
  if (setup.rom) {
    WriteFile("rom.bin", *setup.rom);
    board += "rom rom.bin\n";
  }
  // Added only when the key is missing, so a test's own "persist 0" stays the sole setting.
  if (!HasKey(setup.board, "persist")) board += "persist 1\n";
  if (!HasKey(setup.board, "clock")) board += "clock virtual\n";
  const std::string config = setup.config ? *setup.config : SampleConfigText();
  if (!WriteBytes(Path("test.board"), board.data(), board.size()) ||
      !WriteBytes(Path("VRXVBIOS.CFG"), config.data(), config.size())) {
    error_ = "cannot write the board files into " + dir_;
    return;
  }

  base_.module_path = Path("vrxhost");
  sim_ = CreateSimulatedPlatform(base_, Path("test.board"), error_);
  if (!sim_) return;
  if (wrap) wrapped_ = wrap(*sim_);
  ctx_ = std::make_unique<Context>(wrapped_ ? *wrapped_ : *sim_);
}

SimBoard::~SimBoard() {
  // Reverse order of construction: the context was built on the wrapper or the simulator, and the
  // wrapper around the simulator. The directory goes last, once nothing above is left to use its
  // files.
  ctx_.reset();
  wrapped_.reset();
  sim_.reset();
  if (!dir_.empty()) {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
}

int16_t SimBoard::Run(DiagRequest& request, DiagReply& reply, void* window) {
  return RunDiag(*ctx_, window, &request, &reply);
}

std::vector<uint8_t> SimBoard::Rom() const {
  return ReadFile("rom.bin").value_or(std::vector<uint8_t>{});
}

std::vector<uint8_t> SimBoard::PartContents() {
  // Casts sim_ rather than the wrapper, so this works on a wrapped board too; a board that failed
  // to build gives an empty result.
  auto* sim = dynamic_cast<sim::SimPlatform*>(sim_.get());
  if (!sim || !sim->adapter().rom()) return {};
  return sim->adapter().rom()->Contents();
}

uint32_t SimBoard::PeekRegister(uint32_t offset) {
  auto* sim = dynamic_cast<sim::SimPlatform*>(sim_.get());
  // A 0 can also mean that there is no simulator, not just a register holding 0.
  return sim ? sim->adapter().PeekRegister(offset) : 0;
}

std::string SimBoard::Path(const std::string& name) const { return (fs::path(dir_) / name).string(); }

bool SimBoard::WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) const {
  return WriteBytes(Path(name), bytes.data(), bytes.size());
}

std::optional<std::vector<uint8_t>> SimBoard::ReadFile(const std::string& name) const {
  std::ifstream in(Path(name), std::ios::binary);
  if (!in) return std::nullopt;
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::unique_ptr<DiagRequest> NewRequest(int16_t operation) {
  auto request = std::make_unique<DiagRequest>();
  // Clears the padding as well, and has to come before `operation` is set.
  std::memset(request.get(), 0, sizeof *request);
  request->operation = operation;
  return request;
}

std::unique_ptr<DiagReply> NewReply() {
  auto reply = std::make_unique<DiagReply>();
  std::memset(reply.get(), 0, sizeof *reply);
  return reply;
}

}  // namespace vrx::test
