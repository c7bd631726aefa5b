// A PCI device tree laid out as the kernel's sysfs presents it, in a fresh
// temporary directory: one folder per device with `class`, `config`,
// `resource1` (the I/O BAR), `resource2` (the register BAR) and the
// `resource` table ("start end flags" per BAR, the ROM on line 7), plus a
// stand-in for the physical-memory device holding the adapter's ROM at the
// address its expansion-ROM base register names. Every file is a regular
// file the test reads back byte by byte.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/fake_platform.h"

namespace vrx::test {

// The adapter's configuration header as the fixture writes it.
constexpr uint16_t kFakeVendor = 0x1E5A;
constexpr uint16_t kFakeDevice = 0x7A10;
constexpr uint16_t kFakeCommand = 0x0003;
constexpr uint32_t kFakeBar0 = 0xD0000008;
constexpr uint32_t kFakeBar1 = 0x0000E001;  // I/O space at 0xE000
constexpr uint32_t kFakeBar2 = 0xFEB00000;
// Enabled, at a base that is 2 KiB but not page aligned.
constexpr uint32_t kFakeRomBar = 0x00030801;
constexpr uint32_t kFakeRomPhysical = 0x00030800;
constexpr uint32_t kFakeMemorySize = 0x60000;  // covers the ROM's 128 KiB
constexpr uint32_t kRegisterFileSize = 0x10000;
constexpr uint32_t kIoFileSize = 0x100;

class FakeSysfs {
 public:
  FakeSysfs();
  ~FakeSysfs();
  FakeSysfs(const FakeSysfs&) = delete;
  FakeSysfs& operator=(const FakeSysfs&) = delete;

  const std::string& root() const { return root_; }      // the folder of device folders
  const std::string& memory() const { return memory_; }  // the physical-memory stand-in
  std::string Device(const std::string& address) const { return root_ + "/" + address; }

  // A device folder with its class code and a 256-byte config file
  // (vendor, device, command, class bytes, BARs, ROM base as above).
  void AddDevice(const std::string& address, uint32_t class_code, uint16_t device_id = kFakeDevice);
  // The adapter every test uses: 0000:00:02.0, display class, with its
  // `resource` table (the ROM BAR `rom_size` bytes long, at its base).
  std::string AddAdapter(uint32_t rom_size = 0x20000);
  // The same adapter with `rom_line` (ending in a newline) as the table's ROM line.
  std::string AddAdapterWithRomLine(const std::string& rom_line);

  // Whole-file and byte-range helpers on a path.
  static std::vector<uint8_t> Read(const std::string& path);
  static void Write(const std::string& path, const std::vector<uint8_t>& bytes);
  static void Patch(const std::string& path, uint32_t offset, const std::vector<uint8_t>& bytes);
  static uint32_t Word(const std::vector<uint8_t>& bytes, uint32_t offset);  // little-endian

  // The directory the pretend host program lives in (it holds VRXVBIOS.CFG).
  const std::string& home() const { return home_; }

 private:
  std::string dir_;
  std::string root_;
  std::string memory_;
  std::string home_;
};

// A FakePlatform that reaches the adapter through the fake tree.
class LinuxFakePlatform : public FakePlatform {
 public:
  explicit LinuxFakePlatform(std::string root) : root_(std::move(root)) {}
  std::string LinuxPciRoot() override { return root_; }

 private:
  std::string root_;
};

}  // namespace vrx::test
