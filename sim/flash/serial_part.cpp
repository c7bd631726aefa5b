#include "sim/flash/serial_part.h"

namespace vrx::sim {

SerialPart::SerialPart(const SerialPartModel& model, const RomDeviceOptions& options,
                       SimClock& clock)
    : model_(model),
      array_(model.size, options.faults, options.faults.bitflip_offset & (model.size - 1)),
      timer_(clock, options.timing_datasheet, options.faults.stuck_busy),
      guarded_(options.protect && !options.faults.ignore_protect) {}

bool SerialPart::Busy() {
  if (timer_.Busy()) return true;
  if (operation_pending_) {
    operation_pending_ = false;
    // The write enable latch resets when a program or erase completes; the
    // generic parts keep writes enabled until told otherwise.
    if (model_.family != SerialFamily::kGeneric) write_enabled_ = false;
  }
  return false;
}

void SerialPart::StartOperation(uint64_t duration_us) {
  operation_pending_ = true;
  timer_.Start(duration_us);
  Busy();
}

void SerialPart::Opcode(uint8_t opcode) {
  if (Busy()) return;
  if (opcode == kWriteDisable) {
    write_enabled_ = false;
    return;
  }
  if (model_.family == SerialFamily::kGeneric) {
    // These parts know a single enable command; the controller sends it
    // whatever the opcode register holds.
    write_enabled_ = true;
    return;
  }
  if (opcode == kWriteEnable) {
    write_enabled_ = true;
  } else if (opcode == model_.erase_opcode && WritesAllowed()) {
    array_.EraseAll();
    StartOperation(model_.erase_us);
  }
}

uint8_t SerialPart::Status() {
  const bool busy = Busy();
  if (model_.family == SerialFamily::kGeneric) {
    return static_cast<uint8_t>((busy ? 0x80 : 0) | (write_enabled_ ? 0x10 : 0));
  }
  return static_cast<uint8_t>((busy ? 0x01 : 0) | (write_enabled_ ? 0x02 : 0));
}

void SerialPart::ProgramPage(uint32_t start, const uint8_t* data, uint32_t count) {
  if (Busy() || !WritesAllowed() || count == 0) return;
  const uint32_t page_mask = model_.page_size - 1;
  const uint32_t page_base = start & (array_.size() - 1) & ~page_mask;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t address = page_base | ((start + i) & page_mask);
    if (model_.family == SerialFamily::kGeneric) {
      array_.Replace(address, data[i]);
    } else {
      array_.Program(address, data[i]);
    }
  }
  StartOperation(model_.page_program_us + uint64_t{model_.program_us_per_byte} * count);
}

}  // namespace vrx::sim
