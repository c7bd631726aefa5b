#include "sim/pci_config_space.h"

#include "sim/board_file.h"

namespace vrx::sim {

PciConfigSpace::PciConfigSpace(const BoardConfig& board) {
  Set(0x00, 2, board.vendor_id, 0);
  Set(0x02, 2, board.device_id, 0);
  // The system BIOS enabled I/O, memory and bus mastering on the card it booted from.
  Set(0x04, 2, 0x0007, 0x07FF);
  Set(0x06, 2, 0x0230, 0);
  Set(0x08, 1, board.revision, 0);
  Set(0x09, 3, 0x030000, 0);  // display controller, VGA compatible
  Set(0x0C, 1, 0x08, 0xFF);   // cache line size
  Set(0x0D, 1, 0x40, 0xFF);   // latency timer
  Set(0x10, 4, kFramebufferBase | 0x8, ~(kFramebufferSize - 1));
  Set(0x14, 4, kIoBlockBase | 0x1, ~(kIoBlockSize - 1));
  Set(0x18, 4, kRegisterBase, ~(kRegisterSpaceSize - 1));
  Set(0x2C, 2, board.vendor_id, 0);
  Set(0x2E, 2, board.device_id, 0);
  Set(0x30, 4, kRomBase | (board.rom_decode ? 1u : 0u), ~(kRomSize - 1) | 1u);
  Set(0x3C, 1, 0x0B, 0xFF);  // interrupt line
  Set(0x3D, 1, 0x01, 0);     // interrupt pin A
}

void PciConfigSpace::Set(uint32_t reg, unsigned bytes, uint32_t value, uint32_t writable) {
  for (unsigned i = 0; i < bytes; ++i) {
    bytes_[reg + i] = static_cast<uint8_t>(value >> (8 * i));
    writable_[reg + i] = static_cast<uint8_t>(writable >> (8 * i));
  }
}

void PciConfigSpace::Write(unsigned bits, uint32_t reg, uint32_t value) {
  for (unsigned i = 0; i < bits / 8 && reg + i < kSize; ++i) {
    uint8_t mask = writable_[reg + i];
    uint8_t byte = static_cast<uint8_t>(value >> (8 * i));
    bytes_[reg + i] = static_cast<uint8_t>((bytes_[reg + i] & ~mask) | (byte & mask));
  }
}

}  // namespace vrx::sim
