// The NT back end: every access is an I/O-control request to the kernel
// access driver, which stays open for the process.
#pragma once

#include "core/refusal_log.h"
#include "seams/backend.h"
#include "hw/nt_protocol.h"

namespace vrx {

class NtBackend : public Backend {
 public:
  // `channel` is the process's open driver; it and `refusals`, where every
  // request is noted, outlive the back end.
  NtBackend(DriverChannel& channel, RefusalLog& refusals) : channel_(channel, refusals) {}

  uint32_t ReadRegister(unsigned bits, uint32_t offset) override;
  void WriteRegister(unsigned bits, uint32_t offset, uint32_t value) override;
  uint32_t ReadIo(unsigned bits, uint32_t offset) override;
  void WriteIo(unsigned bits, uint32_t offset, uint32_t value) override;
  int16_t ReadPciConfig(unsigned bits, uint32_t reg, uint32_t& out) override;
  int16_t WritePciConfig(unsigned bits, uint32_t reg, uint32_t value) override;
  int16_t PciConfigRequest(uint32_t function, uint32_t reg, uint32_t value, uint8_t* out,
                           uint32_t out_size) override;
  std::unique_ptr<MemoryWindow> MapRom(uint32_t rom_base, uint32_t& address) override;
  void StoreSettled(MemoryWindow& window, uint32_t offset, const uint8_t* bytes, uint32_t length,
                    uint32_t settle_offset) override;
  uint32_t FailedAccesses() const override { return failed_; }

 private:
  uint32_t Read(unsigned bits, uint32_t offset, uint32_t out_size);
  void Write(unsigned bits, uint32_t offset, uint32_t value, uint32_t out_size);
  uint8_t* RegisterInput(uint32_t offset, uint32_t value);
  WatchedDriver channel_;
  uint32_t failed_ = 0;
  uint8_t register_input_[proto::kRegisterInputSize]{};
};

}  // namespace vrx
