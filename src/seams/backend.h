// A back end of HwAccess: how registers, I/O registers, configuration space
// and the ROM mapping are reached on one operating-system family.
#pragma once

#include <cstdint>
#include <memory>

#include "seams/seams.h"

namespace vrx {

class Backend {
 public:
  virtual ~Backend() = default;
  // Memory-mapped registers; `bits` is 8, 16 or 32. A failed read yields 0.
  virtual uint32_t ReadRegister(unsigned bits, uint32_t offset) = 0;
  virtual void WriteRegister(unsigned bits, uint32_t offset, uint32_t value) = 0;
  // Registers in I/O space, by offset from the adapter's I/O block.
  virtual uint32_t ReadIo(unsigned bits, uint32_t offset) = 0;
  virtual void WriteIo(unsigned bits, uint32_t offset, uint32_t value) = 0;
  // Configuration space: 0 success, non-zero failure (`out` unchanged).
  virtual int16_t ReadPciConfig(unsigned bits, uint32_t reg, uint32_t& out) = 0;
  virtual int16_t WritePciConfig(unsigned bits, uint32_t reg, uint32_t value) = 0;
  // The raw configuration service; `out` receives up to `out_size` bytes.
  virtual int16_t PciConfigRequest(uint32_t function, uint32_t reg, uint32_t value,
                                   uint8_t* out, uint32_t out_size) = 0;
  // Maps the ROM at a physical base; `address` receives the process address.
  virtual std::unique_ptr<MemoryWindow> MapRom(uint32_t rom_base, uint32_t& address) = 0;
  // Stores `length` bytes into `window` from `offset` on, each followed by
  // ReadIo(32, settle_offset), in that order, as if made one by one.
  virtual void StoreSettled(MemoryWindow& window, uint32_t offset, const uint8_t* bytes,
                            uint32_t length, uint32_t settle_offset) {
    for (uint32_t i = 0; i < length; ++i) {
      window.Write8(offset + i, bytes[i]);
      (void)ReadIo(32, settle_offset);
    }
  }
  // Register and I/O accesses the access driver refused so far: a refused
  // read yields 0, which no caller could tell from a register holding 0.
  virtual uint32_t FailedAccesses() const { return 0; }
};

}  // namespace vrx
