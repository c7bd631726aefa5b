#include "support/fake_backend.h"
#include "hw/hw_access.h"

#include <cstring>

namespace vrx::test {
namespace {

uint32_t Narrow(unsigned bits, uint32_t v) {
  return bits == 8 ? (v & 0xFF) : bits == 16 ? (v & 0xFFFF) : v;
}

// Reads `bits` from a dword map holding little-endian registers.
uint32_t ReadFrom(const std::map<uint32_t, uint32_t>& m, unsigned bits, uint32_t offset) {
  const uint32_t base = offset & ~3u;
  auto it = m.find(base);
  // A dword never written reads as 0 and is not added to the map.
  const uint32_t dword = it == m.end() ? 0 : it->second;
  return Narrow(bits, dword >> (8 * (offset & 3)));
}

void WriteTo(std::map<uint32_t, uint32_t>& m, unsigned bits, uint32_t offset, uint32_t value) {
  const uint32_t base = offset & ~3u;
  const unsigned shift = 8 * (offset & 3);
  // 32 bits need their own case, as shifting a 32-bit 1 by 32 is undefined. An 8-bit write at
  // offset 2 gets the mask 0x00FF0000.
  const uint32_t mask = (bits == 32 ? 0xFFFFFFFFu : ((1u << bits) - 1)) << shift;
  uint32_t& dword = m[base];
  dword = (dword & ~mask) | ((value << shift) & mask);
}

}  // namespace

uint32_t FakeBackend::ReadRegister(unsigned bits, uint32_t offset) {
  return ReadFrom(registers, bits, offset);
}

void FakeBackend::WriteRegister(unsigned bits, uint32_t offset, uint32_t value) {
  WriteTo(registers, bits, offset, value);
}

uint32_t FakeBackend::ReadIo(unsigned bits, uint32_t offset) {
  if (offset >= 0x0C && offset < 0x10) {
    std::map<uint32_t, uint32_t> one{{0x0C, pll[pll_index]}};
    return ReadFrom(one, bits, offset);
  }
  return ReadFrom(registers, bits, offset);
}

void FakeBackend::WriteIo(unsigned bits, uint32_t offset, uint32_t value) {
  if (offset == 0x08) {
    pll_index = value & 0x3F;
    return;
  }
  if (offset >= 0x0C && offset < 0x10) {
    // A one-entry map lets the shared helper merge a partial write into the selected PLL register.
    std::map<uint32_t, uint32_t> one{{0x0C, pll[pll_index]}};
    WriteTo(one, bits, offset, value);
    pll[pll_index] = one[0x0C];
    return;
  }
  WriteTo(registers, bits, offset, value);
}

int16_t FakeBackend::ReadPciConfig(unsigned bits, uint32_t reg, uint32_t& out) {
  out = ReadFrom(config, bits, reg);
  return 0;
}

int16_t FakeBackend::WritePciConfig(unsigned bits, uint32_t reg, uint32_t value) {
  WriteTo(config, bits, reg, value);
  return 0;
}

int16_t FakeBackend::PciConfigRequest(uint32_t, uint32_t, uint32_t, uint8_t* out,
                                      uint32_t out_size) {
  if (out) std::memset(out, 0, out_size);
  return 0;
}

std::unique_ptr<MemoryWindow> FakeBackend::MapRom(uint32_t, uint32_t& address) {
  if (rom.empty()) return nullptr;
  address = 0x00C00000;
  // The window refers to `rom` itself, so this back end must outlive it, and writes through it
  // change the vector.
  return std::make_unique<VectorWindow>(rom);
}

FakeBackend& InstallFakeBackend(Context& ctx) {
  auto backend = std::make_unique<FakeBackend>();
  // Taken before the move; moving the pointer hands over ownership but leaves the object where it
  // is.
  FakeBackend& ref = *backend;
  ctx.hw = std::make_unique<HwAccess>(ctx, std::move(backend));
  return ref;
}

}  // namespace vrx::test
