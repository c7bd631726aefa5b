#include "sim/flash/serial_rom_device.h"

namespace vrx::sim {

SerialRomDevice::SerialRomDevice(const SerialPartModel& model, const RomDeviceOptions& options,
                                 SimClock& clock)
    : part_(model, options, clock), transfer_(clock, options.timing_datasheet, false) {}

// Low bits of the control word: bit 9 data write (bits 16..23 = length - 1),
// bit 4 status read, bit 1 write disable, bit 0 opcode; none ends the transfer.
SerialRomDevice::Mode SerialRomDevice::Decode(uint32_t control) {
  if (control & 0x0200) return Mode::kPageData;
  if (control & 0x0010) return Mode::kStatus;
  if (control & 0x0002) return Mode::kWriteDisable;
  if (control & 0x0001) return Mode::kOpcode;
  return Mode::kIdle;
}

uint8_t SerialRomDevice::WindowRead(uint32_t offset) {
  if (commands_enabled_ && mode_ == Mode::kStatus && offset == 0) return part_.Status();
  return part_.Read(offset);
}

void SerialRomDevice::WindowWrite(uint32_t offset, uint8_t value) {
  if (!commands_enabled_) return;
  switch (mode_) {
    case Mode::kOpcode:
      part_.Opcode(static_cast<uint8_t>(opcode_register_ >> 16));
      transfer_.Start(kTransferUs);
      break;
    case Mode::kWriteDisable:
      part_.Opcode(SerialPart::kWriteDisable);
      transfer_.Start(kTransferUs);
      break;
    case Mode::kPageData:
      CollectPageByte(offset, value);
      break;
    case Mode::kStatus:
    case Mode::kIdle:
      break;
  }
}

// The controller sends one address, the first store's, and then the data;
// the page program starts once the announced length has been collected.
void SerialRomDevice::CollectPageByte(uint32_t offset, uint8_t value) {
  if (collected_ == 0) page_start_ = offset;
  page_[collected_++] = value;
  if (collected_ < page_length_) return;
  part_.ProgramPage(page_start_, page_.data(), collected_);
  transfer_.Start(kTransferUs);
  collected_ = 0;
}

uint32_t SerialRomDevice::ReadControllerRegister(uint32_t offset) {
  if (offset == kControlRegister) {
    return (control_ & ~kBusyBits) | (transfer_.Busy() ? kBusyBits : 0);
  }
  if (offset == kOpcodeRegister) return opcode_register_;
  return 0;
}

void SerialRomDevice::WriteControllerRegister(uint32_t offset, uint32_t value) {
  if (offset == kOpcodeRegister) {
    opcode_register_ = value;
    return;
  }
  if (offset != kControlRegister) return;
  control_ = value;
  mode_ = Decode(value);
  // A new command drops a page that was not completely collected.
  collected_ = 0;
  page_length_ = ((value >> 16) & 0xFF) + 1;
}

std::vector<uint8_t> SerialRomDevice::Contents() const {
  const FlashArray& array = part_.array();
  std::vector<uint8_t> contents(array.size());
  for (uint32_t i = 0; i < array.size(); ++i) contents[i] = array.Read(i);
  return contents;
}

}  // namespace vrx::sim
