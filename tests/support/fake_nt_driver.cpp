/*
 * Answers driver requests from a FakeNtAdapter that the test owns and the channel holds by
 * reference. Control counts the request, unpacks two little-endian words from the input and picks
 * an action by request code; configuration-space requests go on to ConfigService, which picks
 * again by a function number in the input. Channels opened on one adapter share its state, so a
 * register written through one is seen through another.
 */
#include "support/fake_nt_driver.h"

#include <algorithm>
#include <cstring>

#include "support/fake_backend.h"

namespace vrx::test {
namespace {

// The driver's request codes, as its interface document lists them.
constexpr uint32_t kReadReg32 = 0x9c40648c;
constexpr uint32_t kReadReg16 = 0x9c406490;
constexpr uint32_t kReadReg8 = 0x9c406494;
constexpr uint32_t kWriteReg32 = 0x9c406498;
constexpr uint32_t kWriteReg16 = 0x9c40649c;
constexpr uint32_t kWriteReg8 = 0x9c4064a0;
constexpr uint32_t kPciConfig = 0x9c406510;
constexpr uint32_t kMapMemory = 0x9c406518;
constexpr uint32_t kDeviceId = 0x9c4064d8;

uint32_t Load32(const uint8_t* p) {
  // Built byte by byte, so the input needs no alignment. The casts come before the shifts because
  // a byte promoted to int could be shifted into the sign bit by 24.
  return p[0] | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

void Store32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Copies the low bytes of `v` into the caller's output, as far as it allows.
void Answer(uint32_t v, void* out, uint32_t out_size, uint32_t* returned) {
  uint8_t bytes[4];
  Store32(bytes, v);
  // A short output is cut, not refused: with out_size 2 the caller gets the two low bytes and a
  // count of 2. The count is reported even when `out` is null.
  const uint32_t n = std::min<uint32_t>(out_size, 4);
  if (out != nullptr) std::memcpy(out, bytes, n);
  if (returned != nullptr) *returned = n;
}

// 32 bits is a case of its own because shifting a 32-bit value by its full width is undefined. For
// 8 bits the result is 0xFF.
uint32_t Mask(unsigned bits) { return bits == 32 ? 0xFFFFFFFFu : (1u << bits) - 1; }

}  // namespace

void FakeNtAdapter::SetConfig16(uint32_t reg, uint16_t v) {
  SetConfig8(reg, static_cast<uint8_t>(v));
  SetConfig8(reg + 1, static_cast<uint8_t>(v >> 8));
}

void FakeNtAdapter::SetConfig32(uint32_t reg, uint32_t v) {
  SetConfig16(reg, static_cast<uint16_t>(v));
  SetConfig16(reg + 2, static_cast<uint16_t>(v >> 16));
}

uint32_t FakeNtAdapter::Config(unsigned bits, uint32_t reg) const {
  uint32_t v = 0;
  // The index wraps inside the 256 bytes, as in SetConfig8: 32 bits at 0xFE come from bytes 0xFE,
  // 0xFF, 0x00 and 0x01, lowest first.
  for (unsigned i = 0; i < bits / 8; ++i) v |= static_cast<uint32_t>(config[(reg + i) & 0xFF]) << (8 * i);
  return v;
}

FakeNtAdapter FakeNtAdapter::Make(uint16_t vendor, uint16_t device, uint8_t revision) {
  FakeNtAdapter a;
  a.SetConfig16(0x00, vendor);
  a.SetConfig16(0x02, device);
  a.SetConfig16(0x04, 0x0007);
  a.SetConfig8(0x08, revision);
  a.SetConfig32(0x10, 0xD0000008);
  a.SetConfig32(0x14, 0x0000C001);
  a.SetConfig32(0x18, 0xE0000000);
  a.SetConfig32(0x30, 0x000C0001);
  // The ROM is 128 KiB of 0xFF with only the 0x55 0xAA signature set; a test that needs more of an
  // image has to fill `rom` itself.
  a.rom.assign(0x20000, 0xFF);
  a.rom[0] = 0x55;
  a.rom[1] = 0xAA;
  return a;
}

bool FakeNtDriver::Control(uint32_t code, const void* in, uint32_t in_size, void* out,
                           uint32_t out_size, uint32_t* returned) {
  // Counted before any check, so refused requests and unknown codes count too.
  ++a_.requests;
  if (a_.refuse_all) return false;
  const auto* input = static_cast<const uint8_t*>(in);
  // Missing input words read as 0 instead of failing the request, so a register write that carries
  // only an offset stores 0.
  const uint32_t offset = in != nullptr && in_size >= 4 ? Load32(input) : 0;
  const uint32_t value = in != nullptr && in_size >= 8 ? Load32(input + 4) : 0;
  // Registers are kept as whole dwords, so a narrow access needs its bit position: offset 0x0E
  // selects dword 0x0C with a shift of 16.
  const unsigned shift = 8 * (offset & 3);
  auto read = [&](unsigned bits) {
    // The count check comes first because operator[] would insert an entry; reading an unset
    // register gives 0 and leaves the map as it was.
    const uint32_t dword = a_.registers.count(offset & ~3u) ? a_.registers[offset & ~3u] : 0;
    Answer((dword >> shift) & Mask(bits), out, out_size, returned);
    return true;
  };
  auto write = [&](unsigned bits) {
    // Here the insertion is wanted: a new dword starts at 0, so a first narrow write leaves its
    // other bits 0.
    uint32_t& dword = a_.registers[offset & ~3u];
    // Only the addressed bits change. An 8-bit write of 0xAB at offset 0x102 has shift 16 and mask
    // 0x00FF0000, which turns 0x11223344 into 0x11AB3344.
    const uint32_t m = Mask(bits) << shift;
    dword = (dword & ~m) | ((value << shift) & m);
    return true;
  };
  switch (code) {
    case kDeviceId: Answer(a_.Config(16, 0x02), out, out_size, returned); return true;
    case kReadReg32: return read(32);
    case kReadReg16: return read(16);
    case kReadReg8: return read(8);
    case kWriteReg32: return write(32);
    case kWriteReg16: return write(16);
    case kWriteReg8: return write(8);
    case kPciConfig:
      return ConfigService(input, in_size, static_cast<uint8_t*>(out), out_size, returned);
    case kMapMemory: Answer(a_.mapped_address, out, out_size, returned); return true;
    default: return false;
  }
}

bool FakeNtDriver::ConfigService(const uint8_t* in, uint32_t in_size, uint8_t* out,
                                 uint32_t out_size, uint32_t* returned) {
  // The function number and the register are required; the value at byte 8 is optional and reads
  // as 0 when absent.
  if (in == nullptr || in_size < 8) return false;
  const uint32_t function = Load32(in);
  const uint32_t reg = Load32(in + 4);
  const uint32_t value = in_size >= 12 ? Load32(in + 8) : 0;
  switch (function) {
    case 0xB107: {  // the 96-byte snapshot, one value per 32-bit slot
      uint8_t snap[96] = {};
      Store32(snap + 0, a_.Config(16, 0x00));
      Store32(snap + 4, a_.Config(16, 0x02));
      Store32(snap + 8, a_.Config(16, 0x04));
      Store32(snap + 12, a_.Config(16, 0x06));
      // Each of the configuration bytes 0x08 to 0x0F gets a slot of its own: 0x08 lands at byte
      // 16, 0x0F at byte 44.
      for (uint32_t i = 0; i < 8; ++i) snap[16 + 4 * i] = a_.config[0x08 + i];
      Store32(snap + 48, a_.Config(32, 0x10));
      Store32(snap + 56, a_.Config(32, 0x14));
      Store32(snap + 64, a_.Config(32, 0x18));
      Store32(snap + 76, a_.Config(32, 0x30));
      Store32(snap + 80, a_.mapped_address);
      const uint32_t n = std::min<uint32_t>(out_size, sizeof snap);
      if (out != nullptr) std::memcpy(out, snap, n);
      if (returned != nullptr) *returned = n;
      return true;
    }
    case 0xB108: Answer(a_.Config(8, reg), out, out_size, returned); return true;
    case 0xB109: Answer(a_.Config(16, reg), out, out_size, returned); return true;
    case 0xB10A: Answer(a_.Config(32, reg), out, out_size, returned); return true;
    case 0xB10B: a_.SetConfig8(reg, static_cast<uint8_t>(value)); break;
    case 0xB10C: a_.SetConfig16(reg, static_cast<uint16_t>(value)); break;
    case 0xB10D: a_.SetConfig32(reg, value); break;
    default: return false;
  }
  // Only the three writes break out to here; they return no data, so the count is 0.
  if (returned != nullptr) *returned = 0;
  return true;
}

std::unique_ptr<MemoryWindow> FakeNtDriver::Memory(uint64_t address, uint32_t) {
  // The address must equal the mapped address with its low 8 bits cleared: a mapped_address of
  // 0x00D00012 is matched by 0x00D00000 alone. The requested length plays no part.
  if (address != (a_.mapped_address & ~0xFFu)) return nullptr;
  return std::make_unique<VectorWindow>(a_.rom);
}

void InstallFakeNtDriver(FakePlatform& platform, FakeNtAdapter& adapter) {
  // The factory captures the adapter by reference, so the adapter must outlive the platform's use
  // of this path and the channels opened through it.
  platform.AddDevice("\\\\.\\vrxprtnt",
                     [&adapter] { return std::make_unique<FakeNtDriver>(adapter); });
}

}  // namespace vrx::test
