// A small stand-in for the NT access driver: it answers the device
// identifier, configuration-space, register and map requests from tables
// the test fills. Enough for a bring-up that works and for the registers
// an entry-point test needs; a whole adapter is the simulator's job.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "seams/seams.h"
#include "support/fake_platform.h"

namespace vrx::test {

// What the driver reaches: the adapter's state, shared by every channel
// opened on it.
struct FakeNtAdapter {
  std::array<uint8_t, 256> config{};       // configuration space
  std::map<uint32_t, uint32_t> registers;  // dword registers, by offset (low 2 bits clear)
  std::vector<uint8_t> rom;                // what a map of the ROM shows
  uint32_t mapped_address = 0x00D00000;    // process address a map request answers
  bool refuse_all = false;                 // every request fails
  int requests = 0;                        // requests answered or refused

  void SetConfig8(uint32_t reg, uint8_t v) { config[reg & 0xFF] = v; }
  void SetConfig16(uint32_t reg, uint16_t v);
  void SetConfig32(uint32_t reg, uint32_t v);
  uint32_t Config(unsigned bits, uint32_t reg) const;

  // An adapter with this vendor/device pair and PCI revision byte, memory
  // decoding on, and a ROM base register at 0x000C0000 (decode bit set).
  static FakeNtAdapter Make(uint16_t vendor, uint16_t device, uint8_t revision = 0);
};

class FakeNtDriver : public DriverChannel {
 public:
  explicit FakeNtDriver(FakeNtAdapter& adapter) : a_(adapter) {}
  bool Control(uint32_t code, const void* in, uint32_t in_size, void* out, uint32_t out_size,
               uint32_t* returned) override;
  std::unique_ptr<MemoryWindow> Memory(uint64_t address, uint32_t length) override;
  uint32_t LastError() const override { return a_.refuse_all ? 31 : 0; }

 private:
  bool ConfigService(const uint8_t* in, uint32_t in_size, uint8_t* out, uint32_t out_size,
                     uint32_t* returned);
  FakeNtAdapter& a_;
};

// Makes the NT device path of `platform` open channels on `adapter`.
void InstallFakeNtDriver(FakePlatform& platform, FakeNtAdapter& adapter);

}  // namespace vrx::test
