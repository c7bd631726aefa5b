// The direct back end of a Linux system: configuration space through the
// device's sysfs `config` file, registers through its register BAR's
// resource file, I/O registers through its I/O BAR's resource file, and the
// ROM through the physical-memory device, at the address the kernel gave
// the ROM BAR and as long as that BAR (linux_rom_bar.h). No access driver
// is involved.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "core/refusal_log.h"
#include "seams/backend.h"
#include "hw/linux_denial.h"
#include "hw/linux_rom_bar.h"

namespace vrx {

class LinuxBackend : public Backend {
 public:
  // Opens the device folder `device` (for example
  // /sys/bus/pci/devices/0000:01:00.0); ROM mappings are made through the
  // file `physical_memory`. Null when the configuration space cannot be
  // opened, with the system's error number in `error`. The register and
  // I/O resources are optional: without the I/O BAR, I/O offsets address
  // the register BAR, where the adapter aliases its I/O block.
  static std::unique_ptr<LinuxBackend> Open(const std::string& device,
                                            const std::string& physical_memory, int& error);
  ~LinuxBackend() override;
  LinuxBackend(const LinuxBackend&) = delete;
  LinuxBackend& operator=(const LinuxBackend&) = delete;

  uint32_t ReadRegister(unsigned bits, uint32_t offset) override;
  void WriteRegister(unsigned bits, uint32_t offset, uint32_t value) override;
  uint32_t ReadIo(unsigned bits, uint32_t offset) override;
  void WriteIo(unsigned bits, uint32_t offset, uint32_t value) override;
  int16_t ReadPciConfig(unsigned bits, uint32_t reg, uint32_t& out) override;
  int16_t WritePciConfig(unsigned bits, uint32_t reg, uint32_t value) override;
  int16_t PciConfigRequest(uint32_t function, uint32_t reg, uint32_t value, uint8_t* out,
                           uint32_t out_size) override;
  std::unique_ptr<MemoryWindow> MapRom(uint32_t rom_base, uint32_t& address) override;
  uint32_t FailedAccesses() const override { return failed_; }
  // The first open or mapping the kernel denied for want of permission;
  // step kNone while there was none.
  const LinuxDenial& denial() const { return denial_; }
  // Every failed access is also noted in `log`, which must outlive this.
  void ReportRefusalsTo(RefusalLog& log) { refusals_ = &log; }

 private:
  explicit LinuxBackend(std::string physical_memory) : physical_memory_(std::move(physical_memory)) {}
  void FillSnapshot(uint8_t* out);
  void Refused(uint32_t offset);
  uint32_t ReadFromFile(int fd, unsigned bits, uint32_t offset);
  void WriteToFile(int fd, unsigned bits, uint32_t offset, uint32_t value);
  int OpenResource(const std::string& path);
  void MapRegisters(const std::string& path);
  void NoteDenial(LinuxDenial::Step step, const std::string& path, int error,
                  uint32_t physical_base = 0);

  std::string physical_memory_;
  int config_fd_ = -1;
  int register_fd_ = -1;
  int io_fd_ = -1;
  volatile uint8_t* registers_ = nullptr;  // the register BAR mapped, or null
  std::size_t register_size_ = 0;
  uint32_t rom_address_ = 0;  // what the last ROM mapping reported
  RomBar rom_bar_;            // where the kernel left the ROM BAR, and its size
  uint32_t failed_ = 0;
  LinuxDenial denial_;
  RefusalLog* refusals_ = nullptr;
};

}  // namespace vrx
