// Datasheet command sequences, driven the way a host reaches the parts: the
// serial ones through the controller registers and window byte stores, the
// parallel ones as JEDEC cycles in the window, optionally through a host's
// line-swap tables.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sim/rom_device.h"
#include "sim/sim_clock.h"

namespace vrx::test {

struct SimFlash {
  explicit SimFlash(sim::RomDeviceOptions options) : clock(nullptr, true) {
    std::string error;
    device = sim::CreateRomDevice(options, clock, error);
    EXPECT_TRUE(device) << error;
  }
  sim::SimClock clock;
  std::unique_ptr<sim::RomDevice> device;
};

class SerialHost {
 public:
  // `generic_code` not 0: a generic part, which takes that one code with
  // every frame (the generic routine never changes 0x1C4).
  explicit SerialHost(sim::RomDevice& device, uint8_t generic_code = 0)
      : device_(device), generic_code_(generic_code) {
    device_.SetSerialCommandsEnabled(true);
  }

  void Control(uint32_t value) { device_.WriteControllerRegister(0x1C0, value); }
  void Opcode(uint8_t opcode) { device_.WriteControllerRegister(0x1C4, uint32_t{opcode} << 16); }
  void SendOpcode(uint8_t opcode, uint32_t command = 0x09000001) {
    Control(command);
    Opcode(opcode);
    device_.WindowWrite(0, 0);
  }
  void WriteEnable() { SendOpcode(generic_code_ ? generic_code_ : 0x06); }
  void WriteDisable() { SendOpcode(generic_code_ ? generic_code_ : 0x04, 0x09000002); }
  uint8_t Status() {
    Control(0x09000010);
    Opcode(generic_code_ ? generic_code_ : 0x05);
    return device_.WindowRead(0);
  }
  void EndTransfer() { Control(0x09000000); }
  // 128- or 256-byte page through the data-write command.
  void WritePage(uint32_t offset, const std::vector<uint8_t>& data) {
    Control(0x09000200 | ((static_cast<uint32_t>(data.size()) - 1) << 16));
    for (uint32_t i = 0; i < data.size(); ++i) device_.WindowWrite(offset + i, data[i]);
    EndTransfer();
  }
  bool ControllerBusy() { return (device_.ReadControllerRegister(0x1C0) & 0x1100) != 0; }
  uint8_t Read(uint32_t offset) { return device_.WindowRead(offset); }

 private:
  sim::RomDevice& device_;
  uint8_t generic_code_;
};

// A parallel host. With `swapped` its commands pass through line-swap
// tables: data bit k to position kDataPos[k], address bit k to kAddrMask[k].
class JedecHost {
 public:
  JedecHost(sim::RomDevice& device, bool swapped) : device_(device), swapped_(swapped) {}

  uint32_t WiredAddress(uint32_t address) const {
    if (!swapped_) return address;
    static constexpr uint32_t kAddrMask[16] = {0x0002, 0x0004, 0x0008, 0x0010, 0x0020, 0x0040,
                                               0x0080, 0x1000, 0x4000, 0x2000, 0x0001, 0x0100,
                                               0x8000, 0x0400, 0x0800, 0x0200};
    uint32_t wired = address & 0x10000;
    for (int k = 0; k < 16; ++k) {
      if (address & (1u << k)) wired |= kAddrMask[k];
    }
    return wired;
  }
  uint8_t WiredData(uint8_t value) const {
    if (!swapped_) return value;
    uint8_t wired = 0;
    for (int k = 0; k < 8; ++k) {
      if (value & (1u << k)) wired |= static_cast<uint8_t>(1u << kDataPos[k]);
    }
    return wired;
  }
  uint8_t LogicalData(uint8_t wired) const {
    if (!swapped_) return wired;
    uint8_t value = 0;
    for (int k = 0; k < 8; ++k) {
      if (wired & (1u << kDataPos[k])) value |= static_cast<uint8_t>(1u << k);
    }
    return value;
  }

  void Command(uint32_t address, uint8_t value) {
    device_.WindowWrite(WiredAddress(address), WiredData(value));
  }
  void Unlock() {
    Command(0x5555, 0xAA);
    Command(0x2AAA, 0x55);
  }
  void Sequence(uint8_t command) {
    Unlock();
    Command(0x5555, command);
  }
  // Manufacturer in the low byte, device in the high byte.
  uint16_t ReadId() {
    Sequence(0x90);
    const uint8_t manufacturer = LogicalData(device_.WindowRead(WiredAddress(0)));
    const uint8_t device = LogicalData(device_.WindowRead(WiredAddress(1)));
    Sequence(0xF0);
    return static_cast<uint16_t>(manufacturer | device << 8);
  }
  void ChipErase() {
    Sequence(0x80);
    Sequence(0x10);
  }
  // Data bytes go to the window as they are; they round-trip on any wiring.
  void ProgramByte(uint32_t offset, uint8_t value) {
    Sequence(0xA0);
    device_.WindowWrite(offset, value);
  }
  void LoadPage(uint32_t offset, const std::vector<uint8_t>& data) {
    Sequence(0xA0);
    for (uint32_t i = 0; i < data.size(); ++i) device_.WindowWrite(offset + i, data[i]);
  }
  uint8_t Read(uint32_t offset) { return device_.WindowRead(offset); }

 private:
  static constexpr int kDataPos[8] = {0, 1, 2, 4, 5, 6, 7, 3};
  sim::RomDevice& device_;
  bool swapped_;
};

inline std::vector<uint8_t> Filled(size_t size, uint8_t value) {
  return std::vector<uint8_t>(size, value);
}

}  // namespace vrx::test
