// A plain in-memory back end for unit tests that need HwAccess but not a
// whole simulated adapter: registers and configuration space are maps, and
// I/O offsets 0x08/0x0C behave as the PLL index/data pair.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "core/context.h"
#include "seams/backend.h"

namespace vrx::test {

class FakeBackend : public Backend {
 public:
  std::map<uint32_t, uint32_t> registers;  // memory-mapped, by offset
  std::map<uint32_t, uint32_t> pll;        // PLL registers, by index (offset / 4)
  std::map<uint32_t, uint32_t> config;     // configuration space dwords, by offset
  std::vector<uint8_t> rom;                // what MapRom shows (empty: map fails)
  uint32_t pll_index = 0;

  uint32_t ReadRegister(unsigned bits, uint32_t offset) override;
  void WriteRegister(unsigned bits, uint32_t offset, uint32_t value) override;
  uint32_t ReadIo(unsigned bits, uint32_t offset) override;
  void WriteIo(unsigned bits, uint32_t offset, uint32_t value) override;
  int16_t ReadPciConfig(unsigned bits, uint32_t reg, uint32_t& out) override;
  int16_t WritePciConfig(unsigned bits, uint32_t reg, uint32_t value) override;
  int16_t PciConfigRequest(uint32_t function, uint32_t reg, uint32_t value, uint8_t* out,
                           uint32_t out_size) override;
  std::unique_ptr<MemoryWindow> MapRom(uint32_t rom_base, uint32_t& address) override;
};

// Installs a FakeBackend as ctx.hw and returns it (owned by ctx.hw).
FakeBackend& InstallFakeBackend(Context& ctx);

// A MemoryWindow over a byte vector (reads past the end give 0xFF).
class VectorWindow : public MemoryWindow {
 public:
  explicit VectorWindow(std::vector<uint8_t>& bytes) : bytes_(bytes) {}
  uint32_t Size() const override { return static_cast<uint32_t>(bytes_.size()); }
  uint8_t Read8(uint32_t o) override { return o < bytes_.size() ? bytes_[o] : 0xFF; }
  uint16_t Read16(uint32_t o) override { return static_cast<uint16_t>(Read8(o) | Read8(o + 1) << 8); }
  uint32_t Read32(uint32_t o) override { return Read16(o) | static_cast<uint32_t>(Read16(o + 2)) << 16; }
  void Write8(uint32_t o, uint8_t v) override { if (o < bytes_.size()) bytes_[o] = v; }
  void Write16(uint32_t o, uint16_t v) override { Write8(o, v & 0xFF); Write8(o + 1, v >> 8); }
  void Write32(uint32_t o, uint32_t v) override { Write16(o, v & 0xFFFF); Write16(o + 2, v >> 16); }

 private:
  std::vector<uint8_t>& bytes_;
};

}  // namespace vrx::test
