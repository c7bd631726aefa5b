#include "sim/nt_driver.h"

#include <cstring>

#include "sim/adapter.h"
#include "sim/driver_codes.h"

namespace vrx::sim {
namespace {

constexpr uint32_t kFunctionBase = 0xB104;

// The declared output size tells a memory-mapped access (the width itself
// for reads, twice it for writes) from an I/O-space one (4 for reads, 8 for
// writes); both reach the same register.
bool ReadSizeValid(unsigned bits, uint32_t out_size) {
  return out_size == bits / 8 || out_size == 4;
}
bool WriteSizeValid(unsigned bits, uint32_t out_size) {
  return out_size == bits / 4 || out_size == 8;
}

bool RegisterOffsetValid(unsigned bits, uint32_t offset) {
  return offset <= kRegisterSpaceSize - bits / 8;
}

}  // namespace

bool NtDriver::Refuse(uint32_t error) {
  last_error_ = error;
  return false;
}

bool NtDriver::Control(uint32_t code, const void* in, uint32_t in_size, void* out,
                       uint32_t out_size, uint32_t* returned) {
  uint32_t count = 0;
  if (returned) *returned = 0;
  if (!adapter_->AdmitRequest()) return Refuse(kErrorGenFailure);
  adapter_->clock().ChargeAccess();
  if ((in_size && !in) || (out_size && !out)) return Refuse(kErrorInvalidParameter);
  bool ok;
  switch (code) {
    case kReadReg32: ok = RegisterRead(32, in, in_size, out, out_size, count); break;
    case kReadReg16: ok = RegisterRead(16, in, in_size, out, out_size, count); break;
    case kReadReg8: ok = RegisterRead(8, in, in_size, out, out_size, count); break;
    case kWriteReg32: ok = RegisterWrite(32, in, in_size, out_size); break;
    case kWriteReg16: ok = RegisterWrite(16, in, in_size, out_size); break;
    case kWriteReg8: ok = RegisterWrite(8, in, in_size, out_size); break;
    case kPciConfig: ok = PciConfig(in, in_size, out, out_size, count); break;
    case kMapPhysical: ok = MapPhysical(in, in_size, out, out_size, count); break;
    case kDeviceId: ok = DeviceId(in_size, out, out_size, count); break;
    default: ok = Refuse(kErrorInvalidParameter); break;
  }
  if (ok && returned) *returned = count;
  return ok;
}

bool NtDriver::RegisterRead(unsigned bits, const void* in, uint32_t in_size, void* out,
                            uint32_t out_size, uint32_t& returned) {
  if (in_size != kRegisterInputSize || !ReadSizeValid(bits, out_size))
    return Refuse(kErrorInvalidParameter);
  uint32_t offset = LoadWord(in, 0);
  if (!RegisterOffsetValid(bits, offset)) return Refuse(kErrorInvalidParameter);
  uint32_t value = adapter_->RegisterRead(bits, offset);
  std::memset(out, 0, out_size);
  std::memcpy(out, &value, bits / 8);
  returned = out_size;
  return true;
}

bool NtDriver::RegisterWrite(unsigned bits, const void* in, uint32_t in_size, uint32_t out_size) {
  if (in_size != kRegisterInputSize || !WriteSizeValid(bits, out_size))
    return Refuse(kErrorInvalidParameter);
  uint32_t offset = LoadWord(in, 0);
  if (!RegisterOffsetValid(bits, offset)) return Refuse(kErrorInvalidParameter);
  adapter_->RegisterWrite(bits, offset, LoadWord(in, 4));
  return true;
}

// Single reads and the snapshot take {function, register} or
// {function, register, value}; writes need the value. The answer is the
// request buffer with the value read in its first word, or the snapshot.
bool NtDriver::PciConfig(const void* in, uint32_t in_size, void* out, uint32_t out_size,
                         uint32_t& returned) {
  if (in_size != 8 && in_size != 12) return Refuse(kErrorInvalidParameter);
  uint32_t function = LoadWord(in, 0);
  uint32_t reg = LoadWord(in, 4);
  ConfigFunction f = function >= kFunctionBase ? DecodeConfigFunction(function - kFunctionBase)
                                               : ConfigFunction{};
  switch (f.kind) {
    case ConfigFunction::kSnapshot:
      if (out_size < kSnapshotSize) return Refuse(kErrorInvalidParameter);
      adapter_->FillSnapshot(static_cast<uint8_t*>(out));
      returned = kSnapshotSize;
      return true;
    case ConfigFunction::kRead: {
      if (out_size < in_size || !ConfigAccessValid(f.bits, reg))
        return Refuse(kErrorInvalidParameter);
      uint8_t answer[12];
      std::memcpy(answer, in, in_size);
      StoreWord(answer, 0, adapter_->ConfigRead(f.bits, reg));
      std::memcpy(out, answer, in_size);
      returned = in_size;
      return true;
    }
    case ConfigFunction::kWrite: {
      if (in_size != 12 || out_size < 12 || !ConfigAccessValid(f.bits, reg))
        return Refuse(kErrorInvalidParameter);
      uint8_t answer[12];
      std::memcpy(answer, in, 12);
      adapter_->ConfigWrite(f.bits, reg, LoadWord(in, 8));
      std::memcpy(out, answer, 12);
      returned = 12;
      return true;
    }
    case ConfigFunction::kUnknown:
      break;
  }
  return Refuse(kErrorInvalidParameter);
}

bool NtDriver::MapPhysical(const void* in, uint32_t in_size, void* out, uint32_t out_size,
                           uint32_t& returned) {
  if (in_size != 8 || out_size < 4) return Refuse(kErrorInvalidParameter);
  uint32_t physical = LoadWord(in, 0);
  uint32_t length = LoadWord(in, 4);
  if (length == 0) return Refuse(kErrorInvalidParameter);
  uint32_t address = adapter_->MapPhysical(physical, length);
  if (address == 0) return Refuse(kErrorNotEnoughMemory);
  StoreWord(out, 0, address);
  returned = 4;
  return true;
}

// The identifier holds the device ID in its low half; the revision rides
// above it, so a caller that forgets to take the low 16 bits is caught.
bool NtDriver::DeviceId(uint32_t in_size, void* out, uint32_t out_size, uint32_t& returned) {
  if (in_size != kRegisterInputSize || out_size != 4) return Refuse(kErrorInvalidParameter);
  uint32_t id = adapter_->ConfigRead(16, 0x02) | adapter_->ConfigRead(8, 0x08) << 16;
  StoreWord(out, 0, id);
  returned = 4;
  return true;
}

std::unique_ptr<MemoryWindow> NtDriver::Memory(uint64_t address, uint32_t length) {
  return adapter_->WindowAt(address, length);
}

}  // namespace vrx::sim
