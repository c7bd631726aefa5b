// What sits behind the adapter's ROM window: a parallel JEDEC part (through
// its wiring), or the serial ROM controller with a serial part behind it.
// The adapter core routes ROM-window accesses, the controller registers
// 0x1C0/0x1C4 and bit 7 of register 0x30 here.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sim/sim_clock.h"

namespace vrx::sim {

// Faults a board may inject into its flash part.
struct ChipFaults {
  bool stuck_busy = false;      // never leaves busy once a program/erase starts
  uint32_t stuck_busy_after = 0;  // ... after this many programs/erases finished normally
  bool controller_stuck = false;  // the serial controller's busy bits stay set for good
  uint32_t controller_stuck_after = 0;  // ... from the transfer after this many
  uint32_t hold_controller_transfer = 0;  // the serial transfer with this number (from 1) ...
  uint32_t hold_controller_ms = 0;        // ... keeps the controller busy this much longer
  uint32_t slow_factor = 1;     // every busy time of the part multiplied by this
  bool no_erase = false;        // erase commands do nothing
  bool bitflip = false;         // programming the byte at bitflip_offset leaves one bit wrong
  uint32_t bitflip_offset = 0;
  uint32_t bitflip_count = 0;   // ... the first this many times (0: every time)
  uint32_t hold_busy_op = 0;    // the program/erase with this number (from 1) ...
  uint32_t hold_busy_ms = 0;    // ... keeps the part busy this long instead of its own time
  bool ignore_protect = false;  // writes land without write enable / with protection on
  uint32_t disturb_op = 0;      // the program/erase with this number (from 1) ...
  uint32_t disturb_offset = 0;  // ... also clears bit 0 of the byte at this window offset
};

struct RomDeviceOptions {
  std::string model;            // "st-m25p10", "sst39sf010a", ..., or "none"
  bool wiring_swapped = false;  // parallel parts only
  bool protect = true;          // serial: write disable holds; parallel: data protection on
  bool timing_datasheet = true; // false: "timing none", never busy
  bool timing_max = false;      // datasheet maximum times instead of typical ones
  ChipFaults faults;
  std::vector<uint8_t> contents;  // initial contents; shorter than the part = rest erased
};

class RomFileStore;

class RomDevice {
 public:
  virtual ~RomDevice() = default;

  // ROM-window bus cycles (offset inside the 128 KiB window).
  virtual uint8_t WindowRead(uint32_t offset) = 0;
  virtual void WindowWrite(uint32_t offset, uint8_t value) = 0;
  // A run of reads answered at once, when the device can tell that reading
  // byte by byte would change nothing and give the same bytes (the run lies
  // inside the window). False: the caller reads byte by byte.
  virtual bool ReadRun(uint32_t offset, uint8_t* out, uint32_t length) {
    (void)offset; (void)out; (void)length;
    return false;
  }
  // The same for a comparison: `matched` leading bytes equal `data`.
  virtual bool CompareRun(uint32_t offset, const uint8_t* data, uint32_t length,
                          uint32_t& matched) {
    (void)offset; (void)data; (void)length; (void)matched;
    return false;
  }

  // A run of stores to consecutive offsets, as the adapter makes them in
  // one request run: each store follows `accesses_before` bus accesses of
  // time after what went before it, and `accesses_after` follow it. True
  // when the device took the whole run, charging the clock as the same
  // stores made one by one would; false: nothing happened, the caller
  // stores byte by byte.
  virtual bool WriteRun(uint32_t offset, const uint8_t* bytes, uint32_t length,
                        uint32_t accesses_before, uint32_t accesses_after) {
    (void)offset; (void)bytes; (void)length; (void)accesses_before; (void)accesses_after;
    return false;
  }

  // Serial ROM controller registers; parallel devices read 0 and ignore writes.
  virtual uint32_t ReadControllerRegister(uint32_t offset) { (void)offset; return 0; }
  virtual void WriteControllerRegister(uint32_t offset, uint32_t value) { (void)offset; (void)value; }
  // Bit 7 of register 0x30: serial commands take effect only while it is set.
  virtual void SetSerialCommandsEnabled(bool enabled) { (void)enabled; }

  // `persist 1`: the part keeps its cells in the board's rom file.
  virtual void UseFileStore(std::unique_ptr<RomFileStore> store) { (void)store; }
  virtual bool has_file_store() const { return false; }

  virtual bool is_serial() const = 0;
  // The part's array as it is now (size of the part), for persistence and tests.
  virtual std::vector<uint8_t> Contents() const = 0;
};

// Builds the device for a model name; null with `error` set for an unknown model.
std::unique_ptr<RomDevice> CreateRomDevice(const RomDeviceOptions& options, SimClock& clock,
                                           std::string& error);

}  // namespace vrx::sim
