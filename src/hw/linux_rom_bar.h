// The expansion ROM BAR of a device as the kernel left it: where it decodes
// and how long it is. The kernel's `resource` table describes the BAR on
// its ROM line, except for the boot display device, whose ROM line is the
// kernel's shadow of the legacy video ROM (0xC0000, 128 KiB) whatever the
// BAR is: that line says nothing of the BAR, and reading that far from the
// BAR's address reads the BARs after it.
#pragma once

#include <cstdint>
#include <string>

namespace vrx {

// Address bits and decode enable of the ROM base register (0x30).
inline constexpr uint32_t kRomBarAddressMask = 0xFFFFF800u;
inline constexpr uint32_t kRomBarEnable = 0x1u;
inline constexpr uint32_t kRomBarRegister = 0x30;

struct RomBar {
  uint32_t address = 0;  // 0: the kernel gave the ROM no address
  uint32_t size = 0;     // 0: not known
};

// The ROM BAR of the device in the sysfs folder `device`, whose
// configuration space is open as `config_fd`: from the ROM line of its
// `resource` table when that line is the BAR, else by sizing the BAR in
// configuration space (all ones written with the decode off, read back,
// the old value put back; the old value is noted in RomBarNote first, and
// a note that a killed program left is put back before anything else). A
// BAR that cannot be sized has size 0.
RomBar KernelRomBar(int config_fd, const std::string& device);

// Where the address of the device's ROM BAR is noted while it is sized.
std::string RomBarNote(const std::string& device);

// The ROM base register after a write of `bits` at `reg` (which overlaps
// the register) turns `current` into what the caller asked, with the
// address bits held at `bar.address`: on Linux the ROM decodes only where
// the kernel placed it. Without an address the decode stays off.
uint32_t PinnedRomBase(const RomBar& bar, uint32_t current, unsigned bits, uint32_t reg,
                       uint32_t value);

}  // namespace vrx
