// The board file: one text file that describes a simulated adapter (its PCI
// identity, straps, flash part, initial ROM, registers, faults, and which
// access-driver protocol it answers).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sim/rom_device.h"

namespace vrx {
class Platform;
}

namespace vrx::sim {

enum class DriverOs { kNt, k9x };

// `fault refuse-request CODE N`: the Nth request (from 1, counted across
// calls and handles) with control code CODE is refused.
struct RefusedRequest {
  uint32_t code = 0;
  uint32_t occurrence = 0;
};

struct BoardConfig {
  std::string board_path;  // as given; messages name it

  uint16_t vendor_id = 0x1E5A;
  uint16_t device_id = 0x7A10;
  uint8_t revision = 0;
  uint8_t rev_nibble = 0;  // bits 16..19 of register 0xE0
  uint8_t rom_type = 0;    // bits 20..23 of register 0xE4

  std::string flash = "none";
  int flash_line = 0;      // line of the `flash` key, for device errors
  bool wiring_swapped = false;
  bool protect = true;
  bool timing_datasheet = true;
  bool timing_max = false;  // `timing max`: the datasheet's maximum times
  ChipFaults faults;

  std::string rom_path;           // resolved against the board's directory; empty = erased
  std::vector<uint8_t> rom_contents;
  bool persist = false;

  bool fast_write = false;  // bit 4 of register 0xF60
  bool rom_decode = true;   // expansion ROM decoding at power-up
  DriverOs os = DriverOs::kNt;
  bool clock_virtual = false;
  std::optional<uint32_t> driver_fail_after;
  std::vector<RefusedRequest> refused_requests;

  // Window stores reach the ROM only while this register AND the mask is
  // not 0 (`write_gate OFFSET MASK`); unset: always.
  std::optional<std::pair<uint32_t, uint32_t>> write_gate;
  std::vector<std::pair<uint32_t, uint32_t>> regs;  // register offset, value
  std::vector<std::pair<uint32_t, uint32_t>> plls;  // PLL register offset (index x 4), value
};

// Largest ROM image the window can show.
inline constexpr uint32_t kMaxRomFileSize = 0x20000;

// Parses board text. `board_path` names the file in messages and anchors
// relative `rom` paths; `files` reads the ROM file. False with
// "<board_path>:<line>: <reason>" in `error`.
bool ParseBoard(std::string_view text, const std::string& board_path, Platform& files,
                BoardConfig& out, std::string& error);

// Reads and parses the board file at `board_path`.
bool LoadBoardFile(const std::string& board_path, Platform& files, BoardConfig& out,
                   std::string& error);

// Directory part of a path (up to the last '/' or '\'), empty when none.
std::string DirectoryOf(const std::string& path);
// `path` taken relative to `directory` unless it is absolute.
std::string ResolvePath(const std::string& directory, const std::string& path);

}  // namespace vrx::sim
