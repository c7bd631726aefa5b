/*
 * Answers the 9x requests after Serve has admitted them and refused any buffer declared without
 * memory. Answer picks a handler by code; each handler checks the sizes before it touches the
 * adapter and sets the returned count only on success. A refusal records its error through Refuse,
 * and the count stays 0.
 */
#include "sim/w9x_driver.h"

#include <cstring>

#include "sim/adapter.h"
#include "sim/driver_codes.h"

namespace vrx::sim {

bool W9xDriver::Answer(uint32_t code, const void* in, uint32_t in_size, void* out,
                       uint32_t out_size, uint32_t& returned) {
  switch (code) {
    case kAdapterInfo: return AdapterInfo(out, out_size, returned);
    case kRomBase: return RomBase(out, out_size, returned);
    // Code 3 and unknown codes land here too; Config refuses the unknown ones.
    default: return Config(code, in, in_size, out, out_size, returned);
  }
}

// ASIC ID, physical memory and register offsets, and the linear addresses
// at which the driver mapped both for the caller.
bool W9xDriver::AdapterInfo(void* out, uint32_t out_size, uint32_t& returned) {
  if (out_size < kInfoSize) return Refuse(kErrorInvalidParameter);
  const PciConfigSpace& config = adapter().config();
  uint32_t memory = config.framebuffer_base();
  uint32_t registers = config.register_base();
  uint32_t logical_memory = adapter().MapPhysical(memory, kFramebufferSize);
  uint32_t logical_registers = adapter().MapPhysical(registers, kRegisterSpaceSize);
  // A zero linear address counts as a failed mapping; the caller's buffer is still untouched here.
  if (logical_memory == 0 || logical_registers == 0) return Refuse(kErrorNotEnoughMemory);
  // Only five words, 20 of the 48 bytes, are stored below; the rest must read as zero.
  std::memset(out, 0, kInfoSize);
  StoreWord(out, 0, adapter().ConfigRead(16, 0x02));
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
  StoreWord(out, 0, adapter().config().rom_base());
  returned = kInfoSize;
  return true;
}

// Code 3 is the snapshot; 4..9 take {register, value, 0, 0, 0} and answer
// one word.
bool W9xDriver::Config(uint32_t code, const void* in, uint32_t in_size, void* out,
                       uint32_t out_size, uint32_t& returned) {
  ConfigFunction f = DecodeConfigFunction(code);
  if (f.kind == ConfigFunction::kSnapshot) return Snapshot(out, out_size, returned);
  // The input must be exactly five words, which with Serve's check also means `in` is not null;
  // the output may be larger than needed.
  if (f.kind == ConfigFunction::kUnknown || in_size != kConfigInputSize || out_size < 4)
    return Refuse(kErrorInvalidParameter);
  uint32_t reg = LoadWord(in, 0);
  if (!ConfigAccessValid(f.bits, reg)) return Refuse(kErrorInvalidParameter);
  // Stays 0 for a write, which still answers one word.
  uint32_t result = 0;
  if (f.kind == ConfigFunction::kRead)
    result = adapter().ConfigRead(f.bits, reg);
  else
    adapter().ConfigWrite(f.bits, reg, LoadWord(in, 4));
  StoreWord(out, 0, result);
  returned = 4;
  return true;
}

}  // namespace vrx::sim
