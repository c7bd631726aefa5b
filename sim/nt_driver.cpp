/*
 * Turns driver control requests into adapter accesses and packs the results into the caller's
 * buffer. Control hands Serve a callback that sends 32-bit register reads straight to
 * RegisterRead32 and the other codes through the switch in Answer. The register handlers check
 * sizes and offset before they touch the adapter, so a malformed request has no effect on a
 * register. Handlers that produce data set the returned count, while register writes leave it
 * alone. StoreRun is a second path that bypasses Serve and passes a whole run of stores to the
 * adapter.
 */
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
  // A 16-bit read may declare 2 or 4 bytes and an 8-bit read 1 or 4; at 32 bits both forms are 4.
  return out_size == bits / 8 || out_size == 4;
}
bool WriteSizeValid(unsigned bits, uint32_t out_size) {
  // Accepts 8 or 4 bytes for 16 bits and 8 or 2 for 8 bits; at 32 bits both forms are 8.
  return out_size == bits / 4 || out_size == 8;
}

bool RegisterOffsetValid(unsigned bits, uint32_t offset) {
  // The width is subtracted from the constant, not added to the offset, so an offset near 2^32
  // cannot wrap and pass. For 32 bits the last valid offset is 0x10000 - 4 = 0xFFFC. Alignment is
  // not checked.
  return offset <= kRegisterSpaceSize - bits / 8;
}

}  // namespace

bool NtDriver::Control(uint32_t code, const void* in, uint32_t in_size, void* out,
                       uint32_t out_size, uint32_t* returned) {
  return Serve(code, in, in_size, out, out_size, returned, [&](uint32_t& count) {
    if (code == kReadReg32) return RegisterRead32(in, in_size, out, out_size, count);
    // The qualified name binds the call statically. Answer keeps its own 32-bit read case for
    // calls that arrive through the base class.
    return NtDriver::Answer(code, in, in_size, out, out_size, count);
  });
}

bool NtDriver::StoreRun(MemoryWindow& window, uint32_t offset, const uint8_t* bytes,
                        uint32_t length, uint32_t code, const void* in, uint32_t in_size,
                        uint32_t out_size) {
  // The input is read below, so a null pointer is turned down here along with the wrong code or
  // sizes, before the adapter sees a store.
  if (code != kReadReg32 || !in || in_size != kRegisterInputSize || out_size != 4) return false;
  const uint32_t settle = LoadWord(in, 0);
  if (!RegisterOffsetValid(32, settle)) return false;
  return adapter().StoreRun(window, offset, bytes, length, code, settle);
}

bool NtDriver::Answer(uint32_t code, const void* in, uint32_t in_size, void* out,
                      uint32_t out_size, uint32_t& returned) {
  switch (code) {
    case kReadReg32: return RegisterRead(32, in, in_size, out, out_size, returned);
    case kReadReg16: return RegisterRead(16, in, in_size, out, out_size, returned);
    case kReadReg8: return RegisterRead(8, in, in_size, out, out_size, returned);
    case kWriteReg32: return RegisterWrite(32, in, in_size, out_size);
    case kWriteReg16: return RegisterWrite(16, in, in_size, out_size);
    case kWriteReg8: return RegisterWrite(8, in, in_size, out_size);
    case kPciConfig: return PciConfig(in, in_size, out, out_size, returned);
    case kMapPhysical: return MapPhysical(in, in_size, out, out_size, returned);
    case kDeviceId: return DeviceId(in_size, out, out_size, returned);
    default: return Refuse(kErrorInvalidParameter);
  }
}

bool NtDriver::RegisterRead(unsigned bits, const void* in, uint32_t in_size, void* out,
                            uint32_t out_size, uint32_t& returned) {
  if (in_size != kRegisterInputSize || !ReadSizeValid(bits, out_size))
    return Refuse(kErrorInvalidParameter);
  uint32_t offset = LoadWord(in, 0);
  if (!RegisterOffsetValid(bits, offset)) return Refuse(kErrorInvalidParameter);
  uint32_t value = adapter().RegisterRead(bits, offset);
  // The value zero-extended to the answer's size.
  if (out_size == 4) {
    StoreWord(out, 0, value);
  } else {
    // Reached only when the answer is 1 or 2 bytes wide, equal to the access width. The copy takes
    // the value's first bytes in memory, which are its low ones on a little-endian host.
    std::memset(out, 0, out_size);
    std::memcpy(out, &value, bits / 8);
  }
  returned = out_size;
  return true;
}

bool NtDriver::RegisterRead32(const void* in, uint32_t in_size, void* out, uint32_t out_size,
                              uint32_t& returned) {
  if (in_size != kRegisterInputSize || (out_size != 4)) return Refuse(kErrorInvalidParameter);
  const uint32_t offset = LoadWord(in, 0);
  if (!RegisterOffsetValid(32, offset)) return Refuse(kErrorInvalidParameter);
  StoreWord(out, 0, adapter().RegisterRead(32, offset));
  returned = 4;
  return true;
}

bool NtDriver::RegisterWrite(unsigned bits, const void* in, uint32_t in_size, uint32_t out_size) {
  if (in_size != kRegisterInputSize || !WriteSizeValid(bits, out_size))
    return Refuse(kErrorInvalidParameter);
  uint32_t offset = LoadWord(in, 0);
  if (!RegisterOffsetValid(bits, offset)) return Refuse(kErrorInvalidParameter);
  // The second input word goes over whole, whatever the width. The fixed 256-byte input guarantees
  // that it is there.
  adapter().RegisterWrite(bits, offset, LoadWord(in, 4));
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
  // The comparison keeps the unsigned subtraction from wrapping: 0xB103 would otherwise become
  // 0xFFFFFFFF and be decoded as a function number.
  ConfigFunction f = function >= kFunctionBase ? DecodeConfigFunction(function - kFunctionBase)
                                               : ConfigFunction{};
  switch (f.kind) {
    case ConfigFunction::kSnapshot:
      return Snapshot(out, out_size, returned);
    case ConfigFunction::kRead: {
      if (out_size < in_size || !ConfigAccessValid(f.bits, reg))
        return Refuse(kErrorInvalidParameter);
      // The answer is built in a local copy, so input and output may be the same buffer. A 12-byte
      // read request gets its third word back unchanged.
      uint8_t answer[12];
      std::memcpy(answer, in, in_size);
      StoreWord(answer, 0, adapter().ConfigRead(f.bits, reg));
      std::memcpy(out, answer, in_size);
      returned = in_size;
      return true;
    }
    case ConfigFunction::kWrite: {
      // An 8-byte request is long enough for a read but carries no value to write.
      if (in_size != 12 || out_size < 12 || !ConfigAccessValid(f.bits, reg))
        return Refuse(kErrorInvalidParameter);
      uint8_t answer[12];
      std::memcpy(answer, in, 12);
      adapter().ConfigWrite(f.bits, reg, LoadWord(in, 8));
      // The request is echoed as it came, without reading the register back, so bits that the
      // configuration space did not accept do not show here.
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
  uint32_t address = adapter().MapPhysical(physical, length);
  // Address zero is the adapter's failure result, reported with a different error from a malformed
  // request.
  if (address == 0) return Refuse(kErrorNotEnoughMemory);
  StoreWord(out, 0, address);
  returned = 4;
  return true;
}

// The identifier holds the device ID in its low half; the revision rides
// above it, so a caller that forgets to take the low 16 bits is caught.
bool NtDriver::DeviceId(uint32_t in_size, void* out, uint32_t out_size, uint32_t& returned) {
  if (in_size != kRegisterInputSize || out_size != 4) return Refuse(kErrorInvalidParameter);
  // Shift binds tighter than OR: device 0x1234 with revision 0x05 gives 0x00051234.
  uint32_t id = adapter().ConfigRead(16, 0x02) | adapter().ConfigRead(8, 0x08) << 16;
  StoreWord(out, 0, id);
  returned = 4;
  return true;
}

}  // namespace vrx::sim
