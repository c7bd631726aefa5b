#include "sim/flash/serial_part.h"

namespace vrx::sim {

SerialPart::SerialPart(const SerialPartModel& model, const RomDeviceOptions& options,
                       SimClock& clock)
    : model_(model),
      times_(options.timing_max ? model.maximum : model.typical),
      array_(model.size, options.faults, options.faults.bitflip_offset & (model.size - 1),
             options.faults.disturb_offset & (model.size - 1)),
      timer_(clock, {options.timing_datasheet, options.faults.stuck_busy,
                     options.faults.stuck_busy_after, options.faults.slow_factor,
                     options.faults.hold_busy_op, uint64_t{options.faults.hold_busy_ms} * 1000}),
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

void SerialPart::StartOperation(uint64_t at_us, uint64_t duration_us) {
  operation_pending_ = true;
  timer_.StartFrom(at_us, duration_us);
  array_.OperationStarted(timer_.started());
  Busy();
}

void SerialPart::Opcode(OpcodeFrame frame, uint8_t opcode, uint64_t at_us) {
  if (Busy()) return;
  if (model_.family == SerialFamily::kGeneric) {
    GenericOpcode(frame, opcode);
  } else {
    StandardOpcode(opcode, at_us);
  }
}

// Opcodes the ST and ATMEL parts do not know are ignored, as their
// datasheets say of any instruction they do not decode.
void SerialPart::StandardOpcode(uint8_t opcode, uint64_t at_us) {
  if (opcode == kWriteEnable) {
    write_enabled_ = true;
  } else if (opcode == kWriteDisable) {
    write_enabled_ = false;
  } else if (opcode == model_.erase_opcode && WritesAllowed()) {
    array_.EraseAll();
    StartOperation(at_us, times_.erase_us);
  }
}

// The generic routine never loads the opcode register, so these parts get
// whatever the board holds there with every frame. They are modelled as
// answering one command byte, their status opcode, and telling enable from
// disable by the controller's frame; any other byte is not for them.
void SerialPart::GenericOpcode(OpcodeFrame frame, uint8_t opcode) {
  if (opcode != model_.status_opcode) return;
  write_enabled_ = frame == OpcodeFrame::kCommand;
}

uint8_t SerialPart::StatusByte(bool busy) const {
  if (model_.family == SerialFamily::kGeneric) {
    return static_cast<uint8_t>((busy ? 0x80 : 0) | (write_enabled_ ? 0x10 : 0));
  }
  return static_cast<uint8_t>((busy ? 0x01 : 0) | (write_enabled_ ? 0x02 : 0));
}

// A command opcode followed by more clocks is not executed (its select line
// must rise right after the eighth bit), and nothing drives the data line.
uint8_t SerialPart::StatusTransfer(uint8_t opcode) {
  const bool busy = Busy();
  if (opcode != model_.status_opcode) return kFloating;
  return StatusByte(busy);
}

uint8_t SerialPart::Read(uint32_t address) {
  if (Busy()) return kFloating;
  return array_.Read(address & (array_.size() - 1));
}

void SerialPart::ProgramPage(uint32_t start, const uint8_t* data, uint32_t count, uint64_t at_us) {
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
  StartOperation(at_us, times_.page_program_us + uint64_t{times_.program_us_per_byte} * count);
}

}  // namespace vrx::sim
