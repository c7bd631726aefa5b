#include "hw/linux_rom_bar.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "platform/adapter_claim.h"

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

// The system's boot, so that a note of an earlier boot is never applied.
std::string BootId() {
  char id[64] = {};
  std::FILE* in = std::fopen("/proc/sys/kernel/random/boot_id", "re");
  if (in == nullptr) return {};
  const bool read = std::fgets(id, sizeof id, in) != nullptr;
  std::fclose(in);
  return read ? std::string(id, std::strcspn(id, "\n")) : std::string();
}

// While the BAR is sized it holds the probe, not its address. A program
// killed in between would leave the address lost (and the kernel keeps no
// other record of it for the boot display device), so the address is noted
// first, in the lock directory, which outlives the program until the system
// restarts. The note names the boot and the device it belongs to.
std::string NoteText(const std::string& device, uint32_t original) {
  char value[16];
  std::snprintf(value, sizeof value, "%08x", original);
  return BootId() + "\n" + value + "\n" + device + "\n";
}

// Made afresh and only by this program: the lock directory may be writable
// by every user, and a file put there under this name by another user is
// neither written through nor believed.
bool WriteNote(const std::string& note, const std::string& text) {
  const int fd = ::open(note.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  return ::close(fd) == 0 && written;
}

// The note's text when it is a regular file of this program's user.
bool ReadOwnNote(const std::string& note, std::string& text) {
  const int fd = ::open(note.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info {};
  char bytes[1024] = {};
  ssize_t n = -1;
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid())
    n = ::read(fd, bytes, sizeof bytes);
  ::close(fd);
  if (n < 0) return false;
  text.assign(bytes, static_cast<std::size_t>(n));
  return true;
}

// The address a killed sizing left noted for `device` in this boot.
bool NotedAddress(const std::string& noted, const std::string& device, uint32_t& original) {
  const std::string boot = BootId();
  const std::size_t value_at = boot.size() + 1;
  if (boot.empty() || noted.compare(0, value_at, boot + "\n") != 0) return false;
  if (noted.compare(value_at + 9, std::string::npos, device + "\n") != 0) return false;
  char* end = nullptr;
  const std::string value = noted.substr(value_at, 8);
  original = static_cast<uint32_t>(std::strtoul(value.c_str(), &end, 16));
  return end == value.c_str() + 8;
}

// The standard sizing: the address bits a BAR cannot hold read back as 0.
// The decode stays off while the register holds the probe.
uint32_t SizeInConfigSpace(int fd, uint32_t original, const std::string& device,
                           const std::string& note) {
  if (!WriteNote(note, NoteText(device, original))) return 0;
  uint32_t probe = 0;
  const bool written = WriteRegister32(fd, kRomBarAddressMask);
  const bool read = written && ReadRegister32(fd, probe);
  const bool restored = !written || WriteRegister32(fd, original);
  if (restored) std::remove(note.c_str());
  const uint32_t bits = probe & kRomBarAddressMask;
  return read && restored && bits != 0 ? ~bits + 1 : 0;
}

// Puts back the address a sizing killed before it restored the register
// left noted; a note of another boot or device is only removed.
void RestoreNotedAddress(int fd, const std::string& device, const std::string& note) {
  std::string noted;
  if (!ReadOwnNote(note, noted)) return;
  uint32_t original = 0;
  if (NotedAddress(noted, device, original) && !WriteRegister32(fd, original)) return;
  std::remove(note.c_str());
}

}  // namespace

std::string RomBarNote(const std::string& device) {
  return LockDirectory() + "/vrxvbios-" + HashedClaimName("rom-bar-", device) + ".rom-bar";
}

RomBar KernelRomBar(int config_fd, const std::string& device) {
  RomBar bar;
  const std::string note = RomBarNote(device);
  RestoreNotedAddress(config_fd, device, note);
  uint32_t original = 0;
  if (!ReadRegister32(config_fd, original)) return bar;
  const ResourceLine line = RomResourceLine(device + "/resource");
  if (DescribesTheBar(line)) {
    bar.address = static_cast<uint32_t>(line.start) & kRomBarAddressMask;
    bar.size = static_cast<uint32_t>(line.end - line.start + 1);
    return bar;
  }
  bar.address = original & kRomBarAddressMask;
  if (bar.address != 0) bar.size = SizeInConfigSpace(config_fd, original, device, note);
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
