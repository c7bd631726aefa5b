// HwAccess: the one layer through which every other subsystem touches the
// adapter. It is implemented once over a Backend (NT protocol, 9x protocol,
// or another OS's access method) chosen at bring-up.
#pragma once

#include <cstdint>
#include <memory>

#include "seams/backend.h"
#include "seams/seams.h"

namespace vrx {

struct Context;

class HwAccess {
 public:
  HwAccess(Context& context, std::unique_ptr<Backend> backend);
  ~HwAccess();

  uint8_t ReadReg8(uint32_t offset);
  uint16_t ReadReg16(uint32_t offset);
  uint32_t ReadReg32(uint32_t offset);
  void WriteReg8(uint32_t offset, uint32_t value);
  void WriteReg16(uint32_t offset, uint32_t value);
  void WriteReg32(uint32_t offset, uint32_t value);

  uint8_t ReadIo8(uint32_t offset);
  uint16_t ReadIo16(uint32_t offset);
  uint32_t ReadIo32(uint32_t offset);
  void WriteIo8(uint32_t offset, uint32_t value);
  void WriteIo16(uint32_t offset, uint32_t value);
  void WriteIo32(uint32_t offset, uint32_t value);

  // PLL registers by register offset (index x 4), through I/O 0x08/0x0C.
  uint8_t ReadPll8(uint32_t reg);
  uint16_t ReadPll16(uint32_t reg);
  uint32_t ReadPll32(uint32_t reg);
  void WritePll8(uint32_t reg, uint32_t value);
  void WritePll16(uint32_t reg, uint32_t value);
  void WritePll32(uint32_t reg, uint32_t value);

  // Indirect registers through the 0x1F8/0x1FC pair.
  uint8_t ReadIndReg8(uint32_t index, uint32_t offset);
  uint16_t ReadIndReg16(uint32_t index, uint32_t offset);
  uint32_t ReadIndReg32(uint32_t index);
  void WriteIndReg8(uint32_t index, uint32_t offset, uint32_t value);
  void WriteIndReg16(uint32_t index, uint32_t offset, uint32_t value);
  void WriteIndReg32(uint32_t index, uint32_t value);

  // Configuration space: 0 success, non-zero failure (`out` unchanged).
  int16_t ReadPciConfig8(uint32_t reg, uint32_t& out);
  int16_t ReadPciConfig16(uint32_t reg, uint32_t& out);
  int16_t ReadPciConfig32(uint32_t reg, uint32_t& out);
  int16_t WritePciConfig8(uint32_t reg, uint32_t value);
  int16_t WritePciConfig16(uint32_t reg, uint32_t value);
  int16_t WritePciConfig32(uint32_t reg, uint32_t value);

  // The raw configuration service (function 3 snapshot, 4..6 reads, 7..9
  // writes). `out` receives up to 96 bytes; 0 success, 2 failure.
  int16_t PciConfigRequest(uint32_t function, uint32_t reg, uint32_t value, uint8_t* out);

  // Function 3, decoded into the context's ConfigSnapshot. 0 success.
  int16_t TakeSnapshot();

  // Maps the ROM at `rom_base` (the expansion-ROM base register's address
  // with the low bits cleared) and returns the process address of the
  // mapping in `address`; 9x takes the address from the snapshot instead.
  // Null on failure.
  std::unique_ptr<MemoryWindow> MapRom(uint32_t rom_base, uint32_t& address);

  // A run of window stores, each followed by the settle read ReadIo32 of
  // `settle_offset`: the bus sees exactly the stores and reads made one by
  // one, and a back end that can hand the run over at once does.
  void StoreSettled(MemoryWindow& window, uint32_t offset, const uint8_t* bytes, uint32_t length,
                    uint32_t settle_offset) {
    backend_->StoreSettled(window, offset, bytes, length, settle_offset);
  }

  // Busy-waits (it may sleep) until n ms of the process clock have passed.
  void DelayMs(uint32_t n);

  Backend& backend() { return *backend_; }
  // Register and I/O accesses the back end could not make (see Backend).
  uint32_t FailedAccesses() const;

 private:
  void ResetPllIndexIfNeeded();
  Context& context_;
  std::unique_ptr<Backend> backend_;
};

}  // namespace vrx
