#include "hw/hw_access.h"

#include "core/context.h"
#include "seams/backend.h"
#include "hw/nt_protocol.h"
#include "platform/platform.h"

namespace vrx {
namespace {

constexpr uint32_t kIndIndex = 0x1F8;
constexpr uint32_t kIndData = 0x1FC;
constexpr uint32_t kIndWriteEnable = 0x100;

constexpr uint32_t kPllIndex = 0x08;
constexpr uint32_t kPllData = 0x0C;
constexpr uint32_t kPllWriteEnable = 0x80;

// Only the low byte reaches the index port; the bits from offset >> 10 up
// ride along in the value as the hardware's interface defines it.
uint32_t PllWriteIndex(uint32_t reg) { return ((reg >> 2) | kPllWriteEnable) | ((reg >> 10) << 8); }
uint32_t PllReadIndex(uint32_t reg) { return reg >> 2; }

}  // namespace

HwAccess::HwAccess(Context& context, std::unique_ptr<Backend> backend)
    : context_(context), backend_(std::move(backend)) {}

HwAccess::~HwAccess() = default;

uint32_t HwAccess::FailedAccesses() const { return backend_->FailedAccesses(); }

uint8_t HwAccess::ReadReg8(uint32_t offset) {
  return static_cast<uint8_t>(backend_->ReadRegister(8, offset));
}
uint16_t HwAccess::ReadReg16(uint32_t offset) {
  return static_cast<uint16_t>(backend_->ReadRegister(16, offset));
}
uint32_t HwAccess::ReadReg32(uint32_t offset) { return backend_->ReadRegister(32, offset); }
void HwAccess::WriteReg8(uint32_t offset, uint32_t value) { backend_->WriteRegister(8, offset, value); }
void HwAccess::WriteReg16(uint32_t offset, uint32_t value) { backend_->WriteRegister(16, offset, value); }
void HwAccess::WriteReg32(uint32_t offset, uint32_t value) { backend_->WriteRegister(32, offset, value); }

uint8_t HwAccess::ReadIo8(uint32_t offset) {
  return static_cast<uint8_t>(backend_->ReadIo(8, offset));
}
uint16_t HwAccess::ReadIo16(uint32_t offset) {
  return static_cast<uint16_t>(backend_->ReadIo(16, offset));
}
uint32_t HwAccess::ReadIo32(uint32_t offset) { return backend_->ReadIo(32, offset); }
void HwAccess::WriteIo8(uint32_t offset, uint32_t value) { backend_->WriteIo(8, offset, value); }
void HwAccess::WriteIo16(uint32_t offset, uint32_t value) { backend_->WriteIo(16, offset, value); }
void HwAccess::WriteIo32(uint32_t offset, uint32_t value) { backend_->WriteIo(32, offset, value); }

// Families G, M and NO must not be left with a PLL index selected.
void HwAccess::ResetPllIndexIfNeeded() {
  if (context_.adapter.AdjustedFamily()) WriteIo8(kPllIndex, 0);
}

uint8_t HwAccess::ReadPll8(uint32_t reg) {
  WriteIo8(kPllIndex, PllReadIndex(reg));
  const uint8_t v = ReadIo8(kPllData + (reg & 3));
  ResetPllIndexIfNeeded();
  return v;
}

uint16_t HwAccess::ReadPll16(uint32_t reg) {
  WriteIo8(kPllIndex, PllReadIndex(reg));
  const uint16_t v = ReadIo16(kPllData + (reg & 2));
  ResetPllIndexIfNeeded();
  return v;
}

uint32_t HwAccess::ReadPll32(uint32_t reg) {
  WriteIo8(kPllIndex, PllReadIndex(reg));
  const uint32_t v = ReadIo32(kPllData);
  ResetPllIndexIfNeeded();
  return v;
}

void HwAccess::WritePll8(uint32_t reg, uint32_t value) {
  WriteIo8(kPllIndex, PllWriteIndex(reg));
  WriteIo8(kPllData + (reg & 3), value);
  ResetPllIndexIfNeeded();
}

void HwAccess::WritePll16(uint32_t reg, uint32_t value) {
  WriteIo8(kPllIndex, PllWriteIndex(reg));
  WriteIo16(kPllData + (reg & 2), value);
  ResetPllIndexIfNeeded();
}

void HwAccess::WritePll32(uint32_t reg, uint32_t value) {
  WriteIo8(kPllIndex, PllWriteIndex(reg));
  WriteIo32(kPllData, value);
  ResetPllIndexIfNeeded();
}

// A read selects the plain index with a byte write; a write needs bit 8
// beside the index, so it takes a word write.
uint8_t HwAccess::ReadIndReg8(uint32_t index, uint32_t offset) {
  WriteReg8(kIndIndex, index);
  return ReadReg8(kIndData + (offset & 3));
}

uint16_t HwAccess::ReadIndReg16(uint32_t index, uint32_t offset) {
  WriteReg8(kIndIndex, index);
  return ReadReg16(kIndData + (offset & 2));
}

uint32_t HwAccess::ReadIndReg32(uint32_t index) {
  WriteReg8(kIndIndex, index);
  return ReadReg32(kIndData);
}

void HwAccess::WriteIndReg8(uint32_t index, uint32_t offset, uint32_t value) {
  WriteReg16(kIndIndex, (index & 0xFF) | kIndWriteEnable);
  WriteReg8(kIndData + (offset & 3), value);
}

void HwAccess::WriteIndReg16(uint32_t index, uint32_t offset, uint32_t value) {
  WriteReg16(kIndIndex, (index & 0xFF) | kIndWriteEnable);
  WriteReg16(kIndData + (offset & 2), value);
}

void HwAccess::WriteIndReg32(uint32_t index, uint32_t value) {
  WriteReg16(kIndIndex, (index & 0xFF) | kIndWriteEnable);
  WriteReg32(kIndData, value);
}

int16_t HwAccess::ReadPciConfig8(uint32_t reg, uint32_t& out) { return backend_->ReadPciConfig(8, reg, out); }
int16_t HwAccess::ReadPciConfig16(uint32_t reg, uint32_t& out) { return backend_->ReadPciConfig(16, reg, out); }
int16_t HwAccess::ReadPciConfig32(uint32_t reg, uint32_t& out) { return backend_->ReadPciConfig(32, reg, out); }
int16_t HwAccess::WritePciConfig8(uint32_t reg, uint32_t value) { return backend_->WritePciConfig(8, reg, value); }
int16_t HwAccess::WritePciConfig16(uint32_t reg, uint32_t value) { return backend_->WritePciConfig(16, reg, value); }
int16_t HwAccess::WritePciConfig32(uint32_t reg, uint32_t value) { return backend_->WritePciConfig(32, reg, value); }

// Only the snapshot fills 96 bytes; every other function answers one word,
// so a caller that hands a one-word buffer for a write is not overrun.
int16_t HwAccess::PciConfigRequest(uint32_t function, uint32_t reg, uint32_t value, uint8_t* out) {
  const uint32_t size = function == proto::kFunctionSnapshot ? proto::kSnapshotSize : 4;
  return backend_->PciConfigRequest(function, reg, value, out, out ? size : 0);
}

int16_t HwAccess::TakeSnapshot() {
  uint8_t bytes[proto::kSnapshotSize]{};
  if (PciConfigRequest(proto::kFunctionSnapshot, 0, 0, bytes)) return 2;
  // On NT the driver's slot holds its own mapping, not the one this library
  // made with the map request: keep ours, every ROM access goes through it.
  const uint32_t own_window = context_.snapshot.rom_window;
  proto::DecodeSnapshot(bytes, context_.snapshot);
  if (context_.is_nt) context_.snapshot.rom_window = own_window;
  return 0;
}

std::unique_ptr<MemoryWindow> HwAccess::MapRom(uint32_t rom_base, uint32_t& address) {
  return backend_->MapRom(rom_base, address);
}

void HwAccess::DelayMs(uint32_t n) {
  if (n == 0) return;
  Platform& platform = *context_.platform;
  const uint32_t start = platform.NowMs();
  for (;;) {
    const uint32_t elapsed = platform.NowMs() - start;
    if (elapsed >= n) return;
    platform.SleepMs(n - elapsed);
  }
}

}  // namespace vrx
