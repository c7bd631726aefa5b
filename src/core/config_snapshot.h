// Process-wide copies of the adapter's PCI configuration header fields.
#pragma once

#include <cstdint>

namespace vrx {

struct ConfigSnapshot {
  uint16_t pci_vendor_id = 0;   // 0x00
  uint16_t pci_device_id = 0;   // 0x02
  uint16_t pci_command = 0;     // 0x04 (bit 1 = memory space)
  uint16_t pci_status = 0;      // 9x only
  uint8_t pci_class_bytes[8]{}; // 0x08..0x0F, revision first
  uint32_t pci_bar0 = 0;        // 0x10
  uint16_t io_base = 0;         // 0x14, low 16 bits
  uint32_t pci_bar2 = 0;        // 0x18, register aperture base
  uint32_t pci_rom_bar = 0;     // 0x30 as found
  uint32_t rom_window = 0;      // process address of the mapped ROM
};

}  // namespace vrx
