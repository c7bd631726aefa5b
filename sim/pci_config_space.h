// The adapter's PCI configuration header as a device presents it: read-only
// identity, a writable command register, and BARs whose writable bits follow
// their decode size, so that a probe with all ones reads back the size and a
// new address moves the decode.
#pragma once

#include <cstdint>

namespace vrx::sim {

struct BoardConfig;

// Addresses a system BIOS might have assigned at power-up.
inline constexpr uint32_t kFramebufferBase = 0xD0000000;   // BAR0, 128 MiB, prefetchable
inline constexpr uint32_t kFramebufferSize = 0x08000000;
inline constexpr uint32_t kIoBlockBase = 0xC000;           // BAR at 0x14, I/O
inline constexpr uint32_t kIoBlockSize = 0x1000;
inline constexpr uint32_t kRegisterBase = 0xDFEF0000;      // BAR at 0x18, registers
inline constexpr uint32_t kRegisterSpaceSize = 0x10000;
inline constexpr uint32_t kRomBase = 0xDFEC0000;           // expansion ROM at 0x30
inline constexpr uint32_t kRomSize = 0x20000;

class PciConfigSpace {
 public:
  static constexpr uint32_t kSize = 256;

  explicit PciConfigSpace(const BoardConfig& board);

  // `reg` + bits/8 must lie inside the header; the driver checks that.
  // Inline: every bus cycle asks the header whether the ROM decodes.
  uint32_t Read(unsigned bits, uint32_t reg) const {
    uint32_t value = 0;
    for (unsigned i = 0; i < bits / 8 && reg + i < kSize; ++i)
      value |= static_cast<uint32_t>(bytes_[reg + i]) << (8 * i);
    return value;
  }
  void Write(unsigned bits, uint32_t reg, uint32_t value);

  bool io_enabled() const { return bytes_[0x04] & 0x1; }
  bool memory_enabled() const { return bytes_[0x04] & 0x2; }
  // The ROM answers on the bus only while both its enable bit and the
  // memory-space bit are set.
  bool rom_decodes() const { return memory_enabled() && (bytes_[0x30] & 1); }
  uint32_t rom_base() const { return Dword(0x30) & ~(kRomSize - 1); }
  uint32_t io_base() const { return Dword(0x14) & ~(kIoBlockSize - 1) & 0xFFFF; }
  uint32_t register_base() const { return Dword(0x18) & ~(kRegisterSpaceSize - 1); }
  uint32_t framebuffer_base() const { return Dword(0x10) & ~(kFramebufferSize - 1); }

 private:
  // A fixed-width read the compiler turns into one load.
  uint32_t Dword(uint32_t reg) const {
    return static_cast<uint32_t>(bytes_[reg]) | static_cast<uint32_t>(bytes_[reg + 1]) << 8 |
           static_cast<uint32_t>(bytes_[reg + 2]) << 16 |
           static_cast<uint32_t>(bytes_[reg + 3]) << 24;
  }
  void Set(uint32_t reg, unsigned bytes, uint32_t value, uint32_t writable);

  uint8_t bytes_[kSize]{};
  uint8_t writable_[kSize]{};
};

}  // namespace vrx::sim
