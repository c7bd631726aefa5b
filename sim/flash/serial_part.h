// A serial flash part as the controller sees it: opcodes in, a status byte
// and the array out. It ignores everything but status reads while busy.
#pragma once

#include <cstdint>

#include "sim/flash/busy_timer.h"
#include "sim/flash/flash_array.h"
#include "sim/flash/serial_parts.h"
#include "sim/rom_device.h"

namespace vrx::sim {

// How the controller framed an opcode it sent alone. The ST and ATMEL parts
// see only the opcode; the generic parts are told the frame (see README).
enum class OpcodeFrame { kCommand, kWriteDisable };

class SerialPart {
 public:
  SerialPart(const SerialPartModel& model, const RomDeviceOptions& options, SimClock& clock);

  static constexpr uint8_t kWriteEnable = 0x06;
  static constexpr uint8_t kWriteDisable = 0x04;
  static constexpr uint8_t kFloating = 0xFF;  // what the data line reads when the part is silent

  // An opcode sent alone; what it starts begins at `at_us`, when the
  // controller has finished shifting it out.
  void Opcode(OpcodeFrame frame, uint8_t opcode, uint64_t at_us);
  // An opcode followed by one byte read back: the status byte for the
  // part's status opcode, the floating line for anything else.
  uint8_t StatusTransfer(uint8_t opcode);
  // `count` bytes from `start`; the address wraps inside the part's page.
  void ProgramPage(uint32_t start, const uint8_t* data, uint32_t count, uint64_t at_us);

  // An array read; a busy part does not answer it.
  uint8_t Read(uint32_t address);
  // True when no operation is running, told without reading the clock.
  bool settled() const { return !timer_.running() && !operation_pending_; }
  FlashArray& array() { return array_; }
  const FlashArray& array() const { return array_; }
  const SerialPartModel& model() const { return model_; }

 private:
  bool Busy();
  bool WritesAllowed() const { return write_enabled_ || !guarded_; }
  void StartOperation(uint64_t at_us, uint64_t duration_us);
  void StandardOpcode(uint8_t opcode, uint64_t at_us);
  void GenericOpcode(OpcodeFrame frame, uint8_t opcode);
  uint8_t StatusByte(bool busy) const;

  const SerialPartModel& model_;
  const SerialTimes& times_;
  FlashArray array_;
  BusyTimer timer_;
  bool guarded_;  // false: writes land without write enable
  bool write_enabled_ = false;
  bool operation_pending_ = false;
};

}  // namespace vrx::sim
