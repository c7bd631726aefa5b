#include "hw/linux_backend.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "hw/linux_rom_bar.h"
#include "hw/nt_protocol.h"

namespace vrx {
namespace {

constexpr const char* kConfigFile = "/config";
constexpr const char* kRegisterResource = "/resource2";  // the BAR at 0x18
constexpr const char* kIoResource = "/resource1";        // the BAR at 0x14

// The window covers the ROM BAR and never more: past it may lie another
// BAR, which a driver may have claimed and the kernel then will not map,
// and whose bytes are no part of the ROM. 0 when the BAR's size is not known.
uint32_t RomWindowLength(const RomBar& bar) {
  return std::min(bar.size, proto::kRomMapLength);
}

int OpenReadWrite(const std::string& path) { return ::open(path.c_str(), O_RDWR | O_CLOEXEC); }

// Configuration space as the kernel presents it to an unprivileged reader
// is read-only; bring-up can still take its snapshot that way.
int OpenConfig(const std::string& path, int& error) {
  int fd = OpenReadWrite(path);
  if (fd < 0) fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) error = errno;
  return fd;
}

void CloseIfOpen(int fd) {
  if (fd >= 0) ::close(fd);
}

// Device files speak little-endian whatever the host's byte order.
bool ReadLittleEndian(int fd, unsigned bits, uint32_t offset, uint32_t& value) {
  uint8_t bytes[4]{};
  const std::size_t n = bits / 8;
  if (::pread(fd, bytes, n, offset) != static_cast<ssize_t>(n)) return false;
  value = 0;
  for (std::size_t i = 0; i < n; ++i) value |= static_cast<uint32_t>(bytes[i]) << (8 * i);
  return true;
}

bool WriteLittleEndian(int fd, unsigned bits, uint32_t offset, uint32_t value) {
  uint8_t bytes[4]{};
  const std::size_t n = bits / 8;
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
  return ::pwrite(fd, bytes, n, offset) == static_cast<ssize_t>(n);
}

// A naturally aligned access is one bus cycle of its width, which device
// registers need; anything else is assembled from byte accesses.
uint32_t LoadMapped(volatile uint8_t* at, unsigned bits) {
  const auto address = reinterpret_cast<uintptr_t>(at);
  if (bits == 8) return *at;
  if (bits == 16 && address % 2 == 0) return *reinterpret_cast<volatile uint16_t*>(at);
  if (bits == 32 && address % 4 == 0) return *reinterpret_cast<volatile uint32_t*>(at);
  uint32_t v = 0;
  for (unsigned i = 0; i < bits / 8; ++i) v |= static_cast<uint32_t>(at[i]) << (8 * i);
  return v;
}

void StoreMapped(volatile uint8_t* at, unsigned bits, uint32_t value) {
  const auto address = reinterpret_cast<uintptr_t>(at);
  if (bits == 8) {
    *at = static_cast<uint8_t>(value);
  } else if (bits == 16 && address % 2 == 0) {
    *reinterpret_cast<volatile uint16_t*>(at) = static_cast<uint16_t>(value);
  } else if (bits == 32 && address % 4 == 0) {
    *reinterpret_cast<volatile uint32_t*>(at) = value;
  } else {
    for (unsigned i = 0; i < bits / 8; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
  }
}

// A shared mapping of physical memory; the mapping itself starts at the page
// that holds the requested base.
class MappedWindow : public MemoryWindow {
 public:
  MappedWindow(void* mapping, std::size_t mapping_size, std::size_t lead, uint32_t size)
      : mapping_(mapping),
        mapping_size_(mapping_size),
        data_(static_cast<volatile uint8_t*>(mapping) + lead),
        size_(size) {}
  ~MappedWindow() override { ::munmap(mapping_, mapping_size_); }

  uint32_t Size() const override { return size_; }
  uint8_t Read8(uint32_t offset) override { return static_cast<uint8_t>(Load(8, offset)); }
  uint16_t Read16(uint32_t offset) override { return static_cast<uint16_t>(Load(16, offset)); }
  uint32_t Read32(uint32_t offset) override { return Load(32, offset); }
  void Write8(uint32_t offset, uint8_t value) override { Store(8, offset, value); }
  void Write16(uint32_t offset, uint16_t value) override { Store(16, offset, value); }
  void Write32(uint32_t offset, uint32_t value) override { Store(32, offset, value); }

  uint32_t address() const { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(data_)); }

 private:
  bool Inside(unsigned bits, uint32_t offset) const {
    return offset < size_ && bits / 8 <= size_ - offset;
  }
  uint32_t Load(unsigned bits, uint32_t offset) {
    return Inside(bits, offset) ? LoadMapped(data_ + offset, bits) : proto::Narrow(bits, ~0u);
  }
  void Store(unsigned bits, uint32_t offset, uint32_t value) {
    if (Inside(bits, offset)) StoreMapped(data_ + offset, bits, value);
  }

  void* mapping_;
  std::size_t mapping_size_;
  volatile uint8_t* data_;
  uint32_t size_;
};

void Put16(uint8_t* out, uint32_t at, uint32_t v) {
  out[at] = static_cast<uint8_t>(v);
  out[at + 1] = static_cast<uint8_t>(v >> 8);
}

}  // namespace

std::unique_ptr<LinuxBackend> LinuxBackend::Open(const std::string& device,
                                                 const std::string& physical_memory,
                                                 int& error) {
  std::unique_ptr<LinuxBackend> backend(new LinuxBackend(physical_memory));
  backend->config_fd_ = OpenConfig(device + kConfigFile, error);
  if (backend->config_fd_ < 0) return nullptr;
  backend->MapRegisters(device + kRegisterResource);
  backend->io_fd_ = backend->OpenResource(device + kIoResource);
  backend->rom_bar_ = KernelRomBar(backend->config_fd_, device);
  return backend;
}

void LinuxBackend::NoteDenial(LinuxDenial::Step step, const std::string& path, int error,
                              uint32_t physical_base) {
  if (denial_.step != LinuxDenial::Step::kNone || !IsRefusal(step, error)) return;
  denial_ = {step, path, error, physical_base};
}

// A resource that is not there is optional; one that is denied is noted.
int LinuxBackend::OpenResource(const std::string& path) {
  const int fd = OpenReadWrite(path);
  if (fd < 0) NoteDenial(LinuxDenial::Step::kOpen, path, errno);
  return fd;
}

// Mapped when the kernel allows it. A memory BAR's file cannot be read or
// written, only mapped: a refused mapping is noted as a denial. Only a
// resource without mapping support (ENODEV, an I/O BAR) is reached by reads
// and writes of the file.
void LinuxBackend::MapRegisters(const std::string& path) {
  register_fd_ = OpenResource(path);
  struct stat info {};
  if (register_fd_ < 0 || ::fstat(register_fd_, &info) != 0 || info.st_size <= 0) return;
  const auto size = static_cast<std::size_t>(info.st_size);
  void* map = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, register_fd_, 0);
  if (map == MAP_FAILED) {
    NoteDenial(LinuxDenial::Step::kMap, path, errno);
    return;
  }
  registers_ = static_cast<volatile uint8_t*>(map);
  register_size_ = size;
}

void LinuxBackend::Refused(uint32_t offset) {
  ++failed_;
  if (refusals_ != nullptr) refusals_->Note(false, 0, offset);
}

LinuxBackend::~LinuxBackend() {
  if (registers_ != nullptr) ::munmap(const_cast<uint8_t*>(registers_), register_size_);
  CloseIfOpen(config_fd_);
  CloseIfOpen(register_fd_);
  CloseIfOpen(io_fd_);
}

uint32_t LinuxBackend::ReadFromFile(int fd, unsigned bits, uint32_t offset) {
  uint32_t value = 0;
  if (fd < 0 || !ReadLittleEndian(fd, bits, offset, value)) {
    Refused(offset);
    return 0;
  }
  return value;
}

void LinuxBackend::WriteToFile(int fd, unsigned bits, uint32_t offset, uint32_t value) {
  if (fd < 0 || !WriteLittleEndian(fd, bits, offset, proto::Narrow(bits, value))) Refused(offset);
}

uint32_t LinuxBackend::ReadRegister(unsigned bits, uint32_t offset) {
  if (registers_ == nullptr) return ReadFromFile(register_fd_, bits, offset);
  if (offset >= register_size_ || bits / 8 > register_size_ - offset) {
    Refused(offset);
    return 0;
  }
  return LoadMapped(registers_ + offset, bits);
}

void LinuxBackend::WriteRegister(unsigned bits, uint32_t offset, uint32_t value) {
  if (registers_ == nullptr) return WriteToFile(register_fd_, bits, offset, value);
  if (offset >= register_size_ || bits / 8 > register_size_ - offset) {
    Refused(offset);
    return;
  }
  StoreMapped(registers_ + offset, bits, proto::Narrow(bits, value));
}

uint32_t LinuxBackend::ReadIo(unsigned bits, uint32_t offset) {
  if (io_fd_ < 0) return ReadRegister(bits, offset);
  return ReadFromFile(io_fd_, bits, offset);
}

void LinuxBackend::WriteIo(unsigned bits, uint32_t offset, uint32_t value) {
  if (io_fd_ < 0) return WriteRegister(bits, offset, value);
  WriteToFile(io_fd_, bits, offset, value);
}

int16_t LinuxBackend::ReadPciConfig(unsigned bits, uint32_t reg, uint32_t& out) {
  uint32_t value = 0;
  if (!ReadLittleEndian(config_fd_, bits, reg, value)) return 1;
  out = value;
  return 0;
}

// The ROM base register keeps the address the kernel gave it: the library
// moves the ROM BAR where the Windows back ends need it moved, but on Linux
// nothing else may be placed at an address the kernel did not assign, so
// only the decode enable (and the register's other bits) are written.
int16_t LinuxBackend::WritePciConfig(unsigned bits, uint32_t reg, uint32_t value) {
  value = proto::Narrow(bits, value);
  if (reg < kRomBarRegister + 4 && reg + bits / 8 > kRomBarRegister) {
    uint32_t current = 0;
    if (!ReadLittleEndian(config_fd_, 32, kRomBarRegister, current)) return 1;
    const uint32_t pinned = PinnedRomBase(rom_bar_, current, bits, reg, value);
    return WriteLittleEndian(config_fd_, 32, kRomBarRegister, pinned) ? 0 : 1;
  }
  return WriteLittleEndian(config_fd_, bits, reg, value) ? 0 : 1;
}

// The snapshot an access driver would return, with the same slots: the
// rest of the library decodes it the same way whatever produced it.
void LinuxBackend::FillSnapshot(uint8_t* out) {
  auto read = [this](unsigned bits, uint32_t reg) {
    uint32_t v = 0;
    ReadPciConfig(bits, reg, v);
    return v;
  };
  Put16(out, 0, read(16, 0x00));
  Put16(out, 4, read(16, 0x02));
  Put16(out, 8, read(16, 0x04));
  Put16(out, 12, read(16, 0x06));
  for (uint32_t i = 0; i < 8; ++i) out[16 + 4 * i] = static_cast<uint8_t>(read(8, 0x08 + i));
  proto::Put32(out + 48, read(32, 0x10));
  proto::Put32(out + 52, read(32, 0x14));
  proto::Put32(out + 56, read(32, 0x14) & ~0xFFu);
  proto::Put32(out + 64, read(32, 0x18));
  proto::Put32(out + 68, read(32, 0x1C));
  proto::Put32(out + 76, read(32, 0x30));
  proto::Put32(out + 80, rom_address_);
  out[84] = static_cast<uint8_t>(read(8, 0x3C));
}

int16_t LinuxBackend::PciConfigRequest(uint32_t function, uint32_t reg, uint32_t value,
                                       uint8_t* out, uint32_t out_size) {
  constexpr uint32_t kRead8 = proto::kFunctionRead8;
  constexpr uint32_t kWrite8 = proto::kFunctionWrite8;
  if (function == proto::kFunctionSnapshot) {
    uint8_t snapshot[proto::kSnapshotSize]{};
    uint32_t probe = 0;
    if (ReadPciConfig(16, 0x00, probe) != 0) return 2;
    FillSnapshot(snapshot);
    if (out) std::copy_n(snapshot, std::min(out_size, proto::kSnapshotSize), out);
    return 0;
  }
  if (function >= kRead8 && function < kRead8 + 3) {
    uint32_t v = 0;
    if (ReadPciConfig(8u << (function - kRead8), reg, v) != 0) return 2;
    uint8_t word[4];
    proto::Put32(word, v);
    if (out) std::copy_n(word, std::min(out_size, 4u), out);
    return 0;
  }
  if (function >= kWrite8 && function < kWrite8 + 3)
    return WritePciConfig(8u << (function - kWrite8), reg, value) == 0 ? 0 : 2;
  return 2;
}

// The ROM is mapped where the kernel left the ROM BAR, the one address it
// decodes at (WritePciConfig keeps it there), and as long as the BAR.
std::unique_ptr<MemoryWindow> LinuxBackend::MapRom(uint32_t, uint32_t& address) {
  const uint32_t rom_length = RomWindowLength(rom_bar_);
  if (rom_length == 0) return nullptr;  // no address, or a BAR of unknown size
  const int fd = ::open(physical_memory_.c_str(), O_RDWR | O_SYNC | O_CLOEXEC);
  if (fd < 0) {
    NoteDenial(LinuxDenial::Step::kOpen, physical_memory_, errno);
    return nullptr;
  }
  const uint64_t base = rom_bar_.address;
  const auto page = static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
  const uint64_t start = base - base % page;
  const auto lead = static_cast<std::size_t>(base - start);
  const std::size_t length = lead + rom_length;
  void* map = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd,
                     static_cast<off_t>(start));
  const int map_error = errno;
  ::close(fd);  // the mapping outlives the descriptor
  if (map == MAP_FAILED) {
    NoteDenial(LinuxDenial::Step::kMap, physical_memory_, map_error,
               static_cast<uint32_t>(base));
    return nullptr;
  }
  auto window = std::make_unique<MappedWindow>(map, length, lead, rom_length);
  // The library keeps process addresses in 32 bits; the window holds the
  // real pointer, so only the reported number is cut.
  address = window->address();
  rom_address_ = address;
  return window;
}

}  // namespace vrx
