#include "hw/linux_rom_bar.h"

#include <unistd.h>

#include <cstdio>

namespace vrx {
namespace {

constexpr int kRomResourceLine = 6;  // the seventh line: the expansion ROM's
// Resource flags that make the ROM line a copy in RAM rather than the BAR
// (the shadow of the legacy video ROM, and the older copy flags).
constexpr unsigned long long kRomCopyFlags = 0xE;

struct ResourceLine {
  unsigned long long start = 0, end = 0, flags = 0;
  bool found = false;
};

// The ROM line of the table ("start end flags" per line, in hexadecimal).
ResourceLine RomResourceLine(const std::string& table) {
  ResourceLine line;
  std::FILE* in = std::fopen(table.c_str(), "re");
  if (in == nullptr) return line;
  for (int i = 0; i <= kRomResourceLine; ++i)
    line.found = std::fscanf(in, "%llx %llx %llx", &line.start, &line.end, &line.flags) == 3;
  std::fclose(in);
  return line;
}

bool DescribesTheBar(const ResourceLine& line) {
  return line.found && line.start != 0 && line.end > line.start &&
         line.end - line.start < 0x100000000ull && (line.flags & kRomCopyFlags) == 0;
}

// Configuration space is little-endian whatever the host's byte order.
bool ReadRegister32(int fd, uint32_t& value) {
  uint8_t b[4]{};
  if (::pread(fd, b, 4, kRomBarRegister) != 4) return false;
  value = b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24;
  return true;
}

bool WriteRegister32(int fd, uint32_t value) {
  const uint8_t b[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                        static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
  return ::pwrite(fd, b, 4, kRomBarRegister) == 4;
}

// The standard sizing: the address bits a BAR cannot hold read back as 0.
// The decode stays off while the register holds the probe.
uint32_t SizeInConfigSpace(int fd, uint32_t original) {
  uint32_t probe = 0;
  const bool written = WriteRegister32(fd, kRomBarAddressMask);
  const bool read = written && ReadRegister32(fd, probe);
  if (written) WriteRegister32(fd, original);
  const uint32_t bits = probe & kRomBarAddressMask;
  return read && bits != 0 ? ~bits + 1 : 0;
}

}  // namespace

RomBar KernelRomBar(int config_fd, const std::string& resource_table) {
  RomBar bar;
  uint32_t original = 0;
  if (!ReadRegister32(config_fd, original)) return bar;
  const ResourceLine line = RomResourceLine(resource_table);
  if (DescribesTheBar(line)) {
    bar.address = static_cast<uint32_t>(line.start) & kRomBarAddressMask;
    bar.size = static_cast<uint32_t>(line.end - line.start + 1);
    return bar;
  }
  bar.address = original & kRomBarAddressMask;
  if (bar.address != 0) bar.size = SizeInConfigSpace(config_fd, original);
  return bar;
}

uint32_t PinnedRomBase(const RomBar& bar, uint32_t current, unsigned bits, uint32_t reg,
                       uint32_t value) {
  uint32_t asked = current;
  for (unsigned i = 0; i < bits / 8; ++i) {
    const uint32_t at = reg + i;
    if (at < kRomBarRegister || at >= kRomBarRegister + 4) continue;
    const unsigned shift = 8 * (at - kRomBarRegister);
    asked = (asked & ~(0xFFu << shift)) | (((value >> (8 * i)) & 0xFFu) << shift);
  }
  const uint32_t enable = bar.address != 0 ? asked & kRomBarEnable : 0;
  return (asked & ~(kRomBarAddressMask | kRomBarEnable)) | bar.address | enable;
}

}  // namespace vrx
