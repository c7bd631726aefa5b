#include "hw/attach_backend.h"

#include "seams/backend.h"
#include "hw/hw_access.h"

namespace vrx {
namespace {

// A read the driver refuses leaves the field 0 rather than last call's value.
uint32_t ReadConfig(HwAccess& hw, unsigned bits, uint32_t reg) {
  uint32_t v = 0;
  if (bits == 8) hw.ReadPciConfig8(reg, v);
  else if (bits == 16) hw.ReadPciConfig16(reg, v);
  else hw.ReadPciConfig32(reg, v);
  return v;
}

void ReadConfigHeader(HwAccess& hw, uint32_t class_bytes, ConfigSnapshot& s) {
  s.pci_vendor_id = static_cast<uint16_t>(ReadConfig(hw, 16, 0x00));
  s.pci_device_id = static_cast<uint16_t>(ReadConfig(hw, 16, 0x02));
  s.pci_command = static_cast<uint16_t>(ReadConfig(hw, 16, 0x04));
  for (uint32_t i = 0; i < class_bytes; ++i)
    s.pci_class_bytes[i] = static_cast<uint8_t>(ReadConfig(hw, 8, 0x08 + i));
  s.pci_bar0 = ReadConfig(hw, 32, 0x10);
  s.io_base = static_cast<uint16_t>(ReadConfig(hw, 16, 0x14));
  s.pci_bar2 = ReadConfig(hw, 32, 0x18);
  s.pci_rom_bar = ReadConfig(hw, 32, 0x30);
}

}  // namespace

void AttachBackend(Context& ctx, std::unique_ptr<Backend> backend, uint32_t class_bytes) {
  ctx.hw = std::make_unique<HwAccess>(ctx, std::move(backend));
  ReadConfigHeader(*ctx.hw, class_bytes, ctx.snapshot);

  // Not fatal: opening the ROM window maps it again, and every reader of
  // ctx.rom_memory copes with its absence.
  uint32_t address = 0;
  ToleratedRequests tolerated(ctx.refusals);
  ctx.rom_memory = ctx.hw->MapRom(ctx.snapshot.pci_rom_bar, address);
  ctx.snapshot.rom_window = address;
}

int16_t AttachDirectBackend(Context& ctx, std::unique_ptr<Backend> backend) {
  // No 9x driver snapshot supplies the window, and no VxD is reopened per
  // access: the library's NT-family paths are the ones for such a back end.
  ctx.is_9x = false;
  ctx.is_nt = true;
  AttachBackend(ctx, std::move(backend), sizeof ctx.snapshot.pci_class_bytes);
  ctx.adapter.device_id = ctx.snapshot.pci_device_id;
  return 0;
}

}  // namespace vrx
