// Bring-up on a Linux system without the access drivers: the adapter is
// found among the PCI device folders under `pci_root` and reached through
// LinuxBackend.
#pragma once

#include <cstdint>
#include <string>

#include "core/context.h"
#include "platform/display_device.h"

namespace vrx {

// Fills ctx.hw, ctx.snapshot, the device ID and (when the physical-memory
// device allows it) ctx.rom_memory. 0 success, 2 failure with the text in
// `message` (1024 bytes). The ROM is mapped through $VRXVBIOS_DEVMEM, else
// /dev/mem.
int16_t BringUpLinux(Context& ctx, const std::string& pci_root, char* message);

}  // namespace vrx
