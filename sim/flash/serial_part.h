// A serial flash part as the controller sees it: opcodes in, a status byte
// and the array out. It ignores everything but status reads while busy.
#pragma once

#include <cstdint>

#include "sim/flash/busy_timer.h"
#include "sim/flash/flash_array.h"
#include "sim/flash/serial_parts.h"
#include "sim/rom_device.h"

namespace vrx::sim {

class SerialPart {
 public:
  SerialPart(const SerialPartModel& model, const RomDeviceOptions& options, SimClock& clock);

  static constexpr uint8_t kWriteEnable = 0x06;
  static constexpr uint8_t kWriteDisable = 0x04;

  void Opcode(uint8_t opcode);
  uint8_t Status();
  // `count` bytes from `start`; the address wraps inside the part's page.
  void ProgramPage(uint32_t start, const uint8_t* data, uint32_t count);

  uint8_t Read(uint32_t address) const { return array_.Read(address & (array_.size() - 1)); }
  FlashArray& array() { return array_; }
  const FlashArray& array() const { return array_; }

 private:
  bool Busy();
  bool WritesAllowed() const { return write_enabled_ || !guarded_; }
  void StartOperation(uint64_t duration_us);

  const SerialPartModel& model_;
  FlashArray array_;
  BusyTimer timer_;
  bool guarded_;  // false: writes land without write enable
  bool write_enabled_ = false;
  bool operation_pending_ = false;
};

}  // namespace vrx::sim
