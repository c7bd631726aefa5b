// One flash request (operation 2) on a freshly built simulated board, and
// what came of it: the reply, the ROM as the board holds it afterwards and
// every progress value the host was given.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "builders/image_builder.h"

namespace vrx::test {

// ASIC entries for both interfaces of the 0x7A1x adapters (device mask
// 0xFFF0) and three parallel parts: a byte-program part and two page-write
// parts (128-byte pages). No write-enable steps: the simulated board needs none.
inline const char* kFlashConfig =
    "asic 7A10 FFF0 VRX7A1X FFFF 0 0\n"
    "asic_sf 7A10 FFF0 VRX7A1X-SF FFFF 0 0\n"
    "rom B5BF SST39SF010A 20000 0\n"
    "rom D51F AT29C010A 20000 128\n"
    "rom C1DA W29EE011 20000 128\n";

// Board lines per flash part (datasheet timing on the virtual clock).
inline const char* kStBoard = "rom_type 11\nflash st-m25p10\n";
inline const char* kAtmelBoard = "rom_type 9\nflash atmel-at25f1024\n";
// The generic routine sends whatever 0x1C4 holds: the part's one code.
inline const char* kGenericBoard = "rom_type 15\nflash nx25f011b\nreg 0x1C4 0x00050000\n";
inline const char* kBytePartBoard = "rom_type 4\nflash sst39sf010a\n";
inline const char* kPagePartBoard = "rom_type 4\nflash at29c010a\n";

struct FlashCase {
  std::string board;                 // board-file lines
  std::vector<uint8_t> rom;          // initial ROM contents
  std::vector<uint8_t> file;         // the image file to program
  std::string config = kFlashConfig;
  bool write_file = true;            // false: the image file does not exist
  // Non-zero: the board follows the host's clock, which moves this much at
  // every reading, so that a dead part's timeouts cost few polls.
  uint32_t clock_step_ms = 0;
};

struct FlashOutcome {
  bool board_ok = false;
  std::string board_error;
  int16_t status = -1;
  std::string message;
  int16_t flash_result = 0;
  uint16_t rom_id = 0;
  uint32_t rom_capacity = 0;
  std::string rom_text_50;           // ROM information block, text at 0x50
  std::vector<uint8_t> rom;          // the board's ROM after the call
  std::vector<int32_t> progress;     // every value the callback received
  std::string image_path;
};

FlashOutcome RunFlash(const FlashCase& c);

class SimBoard;
// One more flash request on a board that already exists (the same process).
FlashOutcome RunFlashOn(SimBoard& board, const std::vector<uint8_t>& file);

// Empty when equal; otherwise the sizes and the first differing offset.
std::string Difference(const std::vector<uint8_t>& actual, const std::vector<uint8_t>& expected);

// The part's 128 KiB array after `rom` was loaded into it: the rest erased.
std::vector<uint8_t> AsPart(const std::vector<uint8_t>& rom);

// A well-formed image: `length` bytes, device 0x7A10 unless changed, its text
// at 0x50 set to `text`, a varied data pattern from 0x1000 up to the spare
// checksum byte, the checksum fixed.
std::vector<uint8_t> TestImage(const std::string& text, uint32_t length = 0xC000,
                               uint16_t device_id = 0x7A10);

// The line a failed flash ends with, saying what the part holds: `reads`
// is the part as the window shows it afterwards, `intended` what the flash
// was to leave there, `old` what the part held before (whole parts each).
extern const std::string kHoldsNew;
extern const std::string kHoldsOld;
std::string HoldsNeither(size_t first_new, size_t part_size = 0x20000);
std::string HoldsLine(const std::vector<uint8_t>& reads, const std::vector<uint8_t>& intended,
                      const std::vector<uint8_t>& old);

// The first n bytes of a buffer (the whole buffer when it is shorter).
std::vector<uint8_t> Head(const std::vector<uint8_t>& bytes, size_t n);

}  // namespace vrx::test
