// Runs the built vrxflash as a separate process on a simulated board that
// lives in a temporary directory of its own (board file + ROM file, persist
// on, so the ROM can be read back after each run).
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vrx::test {

struct CliResult {
  int status = -1;
  std::string out;
  std::string err;
};

class CliBoard {
 public:
  // `board_lines` are added to a serial ST M25P10 board holding `rom`.
  explicit CliBoard(const std::vector<uint8_t>& rom, const std::string& board_lines = "");
  ~CliBoard();

  const std::string& dir() const { return dir_; }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  std::string board() const { return Path("board.board"); }

  // vrxflash ARGS with the temporary directory as the working directory and
  // stdin from /dev/null; `sim` adds --sim with this board. `program` is the
  // built vrxflash unless another copy is named.
  CliResult Run(const std::vector<std::string>& args, bool sim = true,
                const std::string& program = VRX_BINARY_DIR "/vrxflash") const;

  std::vector<uint8_t> Rom() const { return ReadFile(Path("rom.bin")); }
  static std::vector<uint8_t> ReadFile(const std::string& path);
  static void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);
  std::vector<std::string> Files() const;

 private:
  std::string dir_;
};

// A minimal JSON value and reader, enough to read back vrxflash --json.
struct Json {
  enum Kind { kNull, kBool, kNumber, kString, kArray, kObject } kind = kNull;
  double number = 0;
  bool boolean = false;
  std::string text;
  std::vector<Json> items;
  std::map<std::string, Json> members;

  const Json& operator[](const std::string& key) const;
  const Json& operator[](std::size_t i) const { return items.at(i); }
};
// False when `text` is not exactly one JSON value.
bool ParseJson(const std::string& text, Json& value);

std::vector<uint8_t> SampleImage(const std::string& name);

// The whole file as text; empty when it cannot be read.
std::string ReadText(const std::string& path);

// The local time to the minute, as an edit stamps it.
std::string LocalMinute();

// `image` with the device ID of its PCI data structure replaced, and its
// integrity record (when it has one) made again for the change.
std::vector<uint8_t> WithDevice(std::vector<uint8_t> image, uint16_t device);

// Starts the built vrxflash ARGS as a child process, as CliBoard::Run does
// (the board's directory as working directory, stdin from /dev/null), with
// stdout and stderr into the named files; returns its process ID, or -1.
int StartVrxflash(const CliBoard& board, const std::vector<std::string>& args,
                  const std::string& out_path, const std::string& err_path);

// The same with descriptor k of the child on streams[k], or closed for
// kClosedStream. The streams must be close-on-exec descriptors above 2, so
// that the child keeps only 0..2.
constexpr int kClosedStream = -1;
int StartVrxflashOn(const CliBoard& board, const std::vector<std::string>& args,
                    const std::array<int, 3>& streams);

// True while process `pid` holds a temporary file of vrxflash's in `dir`:
// one without a name (Linux shows it as DIR/#INODE (deleted)), or one named
// .NAME.part-PID.
bool HoldsTemporaryFile(int pid, const std::string& dir);

// The names in the board's directory, sorted.
std::vector<std::string> SortedFiles(const CliBoard& board);

// `word` as one word of a POSIX shell command line.
std::string ShellQuoted(const std::string& word);

#ifdef VRX_FLASH_REPLY_SHIM
// How a wrapper script's command preloads the flash-reply shim. Under
// AddressSanitizer its runtime must come first among a program's libraries,
// which a preloaded library breaks: that check is turned off for the
// wrapped program alone.
#define VRX_PRELOAD_FLASH_REPLY_SHIM \
  "ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0\" LD_PRELOAD=" \
  VRX_FLASH_REPLY_SHIM

// Writes an executable script beside `board` that runs the built vrxflash
// with the flash-reply shim preloaded and `shim_settings` (VRX_SHIM_...=...
// words, already quoted) in its environment; returns its path.
std::string FlashReplyWrapper(const CliBoard& board, const std::string& shim_settings);
#endif

}  // namespace vrx::test
