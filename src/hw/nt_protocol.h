// The access drivers' request protocols: control codes, buffer sizes and
// the byte layouts both back ends and bring-up put on the wire. Every
// buffer is little-endian, whatever the host's byte order.
#pragma once

#include <cstdint>

#include "core/config_snapshot.h"

namespace vrx::proto {

// --- The NT driver (a kernel driver opened as a device) ---------------------

constexpr uint32_t kReadReg32 = 0x9c40648c;
constexpr uint32_t kReadReg16 = 0x9c406490;
constexpr uint32_t kReadReg8 = 0x9c406494;
constexpr uint32_t kWriteReg32 = 0x9c406498;
constexpr uint32_t kWriteReg16 = 0x9c40649c;
constexpr uint32_t kWriteReg8 = 0x9c4064a0;
constexpr uint32_t kPciConfig = 0x9c406510;
constexpr uint32_t kMapMemory = 0x9c406518;
constexpr uint32_t kDeviceId = 0x9c4064d8;

// Register requests: {offset, value} at the start of a 256-byte input.
constexpr uint32_t kRegisterInputSize = 256;
constexpr uint32_t kRegisterOffsetAt = 0;
constexpr uint32_t kRegisterValueAt = 4;
// I/O-space requests reuse the register codes with fixed output sizes.
constexpr uint32_t kIoReadOutputSize = 4;
constexpr uint32_t kIoWriteOutputSize = 8;

// Configuration service: {function, register[, value]}.
constexpr uint32_t kConfigReadSize = 8;
constexpr uint32_t kConfigWriteSize = 12;
constexpr uint32_t kConfigRequestSize = 12;
constexpr uint32_t kConfigRequestMaxOutput = 96;

// Map request: {physical address with the low 4 bits cleared, length}.
constexpr uint32_t kMapInputSize = 8;
constexpr uint32_t kMapOutputSize = 4;
constexpr uint32_t kMapAddressMask = ~0xFu;

constexpr uint32_t kDeviceIdInputSize = 256;
constexpr uint32_t kDeviceIdOutputSize = 4;

// Function codes of the configuration service; the raw service numbers
// them from this base (3 snapshot, 4..6 reads, 7..9 writes).
constexpr uint32_t kPciFunctionBase = 0xB104;
constexpr uint32_t kFunctionSnapshot = 3;
constexpr uint32_t kFunctionRead8 = 4;   // 0xB108
constexpr uint32_t kFunctionWrite8 = 7;  // 0xB10B

// --- The 9x driver (a VxD opened by path) ------------------------------------

constexpr uint32_t kW9xAsicInfo = 1;
constexpr uint32_t kW9xRomBase = 2;
constexpr uint32_t kW9xInfoOutputSize = 48;
// Configuration requests 3..9: {register, value, 0, 0, 0} in, one word out
// (the snapshot, request 3, answers 96 bytes).
constexpr uint32_t kW9xConfigInputSize = 20;
constexpr uint32_t kW9xConfigOutputSize = 4;

// --- Names ------------------------------------------------------------------

constexpr const char* kServiceName = "VRXPRTNT";
constexpr const char* kNtDevicePath = "\\\\.\\vrxprtnt";
constexpr const char* kW9xDeviceFormat = "\\\\.\\%s\\VRXPRT9X.VXD";
constexpr const char* kDriverFileFormat = "%s\\%s.SYS";

// How much of the adapter the library maps: the register block of the 9x
// aperture and the whole 128 KiB flash part behind the ROM window.
constexpr uint32_t kRegisterApertureSize = 0x10000;
constexpr uint32_t kRomMapLength = 0x20000;
constexpr uint32_t kRomWindowMask = ~0xFFu;

// --- The 96-byte configuration snapshot, one value per 32-bit slot ----------

constexpr uint32_t kSnapshotSize = 96;
constexpr uint32_t kSnapVendorAt = 0;
constexpr uint32_t kSnapDeviceAt = 4;
constexpr uint32_t kSnapCommandAt = 8;
constexpr uint32_t kSnapStatusAt = 12;
constexpr uint32_t kSnapClassBytesAt = 16;  // eight slots, low byte each
constexpr uint32_t kSnapBar0At = 48;
constexpr uint32_t kSnapIoBaseAt = 56;
constexpr uint32_t kSnapBar2At = 64;
constexpr uint32_t kSnapRomBarAt = 76;
constexpr uint32_t kSnapRomWindowAt = 80;

inline void Put32(uint8_t* at, uint32_t v) {
  at[0] = static_cast<uint8_t>(v);
  at[1] = static_cast<uint8_t>(v >> 8);
  at[2] = static_cast<uint8_t>(v >> 16);
  at[3] = static_cast<uint8_t>(v >> 24);
}

inline uint32_t Get32(const uint8_t* at) {
  return at[0] | static_cast<uint32_t>(at[1]) << 8 | static_cast<uint32_t>(at[2]) << 16 |
         static_cast<uint32_t>(at[3]) << 24;
}

inline uint32_t Narrow(unsigned bits, uint32_t v) {
  return bits == 8 ? (v & 0xFFu) : bits == 16 ? (v & 0xFFFFu) : v;
}

// Fills every field of `s` from a snapshot the driver returned.
inline void DecodeSnapshot(const uint8_t* b, ConfigSnapshot& s) {
  s.pci_vendor_id = static_cast<uint16_t>(Get32(b + kSnapVendorAt));
  s.pci_device_id = static_cast<uint16_t>(Get32(b + kSnapDeviceAt));
  s.pci_command = static_cast<uint16_t>(Get32(b + kSnapCommandAt));
  s.pci_status = static_cast<uint16_t>(Get32(b + kSnapStatusAt));
  for (uint32_t i = 0; i < 8; ++i) s.pci_class_bytes[i] = b[kSnapClassBytesAt + 4 * i];
  s.pci_bar0 = Get32(b + kSnapBar0At);
  s.io_base = static_cast<uint16_t>(Get32(b + kSnapIoBaseAt) & 0xFF00u);
  s.pci_bar2 = Get32(b + kSnapBar2At);
  s.pci_rom_bar = Get32(b + kSnapRomBarAt);
  s.rom_window = Get32(b + kSnapRomWindowAt);
}

}  // namespace vrx::proto
