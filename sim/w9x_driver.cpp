#include "sim/w9x_driver.h"

#include <cstring>

#include "sim/adapter.h"
#include "sim/driver_codes.h"

namespace vrx::sim {

bool W9xDriver::Refuse(uint32_t error) {
  last_error_ = error;
  return false;
}

bool W9xDriver::Control(uint32_t code, const void* in, uint32_t in_size, void* out,
                        uint32_t out_size, uint32_t* returned) {
  uint32_t count = 0;
  if (returned) *returned = 0;
  if (!adapter_->AdmitRequest()) return Refuse(kErrorGenFailure);
  adapter_->clock().ChargeAccess();
  if ((in_size && !in) || (out_size && !out)) return Refuse(kErrorInvalidParameter);
  bool ok;
  switch (code) {
    case kAdapterInfo: ok = AdapterInfo(out, out_size, count); break;
    case kRomBase: ok = RomBase(out, out_size, count); break;
    default: ok = Config(code, in, in_size, out, out_size, count); break;
  }
  if (ok && returned) *returned = count;
  return ok;
}

// ASIC ID, physical memory and register offsets, and the linear addresses
// at which the driver mapped both for the caller.
bool W9xDriver::AdapterInfo(void* out, uint32_t out_size, uint32_t& returned) {
  if (out_size < kInfoSize) return Refuse(kErrorInvalidParameter);
  const PciConfigSpace& config = adapter_->config();
  uint32_t memory = config.framebuffer_base();
  uint32_t registers = config.register_base();
  uint32_t logical_memory = adapter_->MapPhysical(memory, kFramebufferSize);
  uint32_t logical_registers = adapter_->MapPhysical(registers, kRegisterSpaceSize);
  if (logical_memory == 0 || logical_registers == 0) return Refuse(kErrorNotEnoughMemory);
  std::memset(out, 0, kInfoSize);
  StoreWord(out, 0, adapter_->ConfigRead(16, 0x02));
  StoreWord(out, 4, memory);
  StoreWord(out, 8, registers);
  StoreWord(out, 12, logical_memory);
  StoreWord(out, 16, logical_registers);
  returned = kInfoSize;
  return true;
}

bool W9xDriver::RomBase(void* out, uint32_t out_size, uint32_t& returned) {
  if (out_size < kInfoSize) return Refuse(kErrorInvalidParameter);
  std::memset(out, 0, kInfoSize);
  StoreWord(out, 0, adapter_->config().rom_base());
  returned = kInfoSize;
  return true;
}

// Code 3 is the snapshot; 4..9 take {register, value, 0, 0, 0} and answer
// one word.
bool W9xDriver::Config(uint32_t code, const void* in, uint32_t in_size, void* out,
                       uint32_t out_size, uint32_t& returned) {
  ConfigFunction f = DecodeConfigFunction(code);
  if (f.kind == ConfigFunction::kSnapshot) {
    if (out_size < kSnapshotSize) return Refuse(kErrorInvalidParameter);
    adapter_->FillSnapshot(static_cast<uint8_t*>(out));
    returned = kSnapshotSize;
    return true;
  }
  if (f.kind == ConfigFunction::kUnknown || in_size != kConfigInputSize || out_size < 4)
    return Refuse(kErrorInvalidParameter);
  uint32_t reg = LoadWord(in, 0);
  if (!ConfigAccessValid(f.bits, reg)) return Refuse(kErrorInvalidParameter);
  uint32_t result = 0;
  if (f.kind == ConfigFunction::kRead)
    result = adapter_->ConfigRead(f.bits, reg);
  else
    adapter_->ConfigWrite(f.bits, reg, LoadWord(in, 4));
  StoreWord(out, 0, result);
  returned = 4;
  return true;
}

std::unique_ptr<MemoryWindow> W9xDriver::Memory(uint64_t address, uint32_t length) {
  return adapter_->WindowAt(address, length);
}

}  // namespace vrx::sim
