// The 9x back end: registers through the mapped register aperture, I/O
// through the x86 ports, configuration space through the VxD, which is
// opened by path for each request and closed right after it.
#pragma once

#include <string>

#include "core/config_snapshot.h"
#include "core/refusal_log.h"
#include "seams/backend.h"
#include "platform/platform.h"

namespace vrx {

// How bring-up and the back end open the VxD: shared, delete-on-close.
DeviceOpen W9xDeviceOpen();

// One configuration request (code 3..9) on an open VxD: the 20-byte input
// {reg, value, 0, 0, 0}; `out` receives `out_size` bytes. False when refused.
bool W9xConfigRequest(WatchedDriver channel, uint32_t code, uint32_t reg, uint32_t value,
                      uint8_t* out, uint32_t out_size);

class W9xBackend : public Backend {
 public:
  // `snapshot` supplies io_base and must outlive the back end; `registers`
  // is the aperture the VxD mapped (null: registers read 0).
  W9xBackend(Platform& platform, const ConfigSnapshot& snapshot, std::string device_path,
             std::unique_ptr<MemoryWindow> registers, RefusalLog& refusals);

  uint32_t ReadRegister(unsigned bits, uint32_t offset) override;
  void WriteRegister(unsigned bits, uint32_t offset, uint32_t value) override;
  uint32_t ReadIo(unsigned bits, uint32_t offset) override;
  void WriteIo(unsigned bits, uint32_t offset, uint32_t value) override;
  int16_t ReadPciConfig(unsigned bits, uint32_t reg, uint32_t& out) override;
  int16_t WritePciConfig(unsigned bits, uint32_t reg, uint32_t value) override;
  int16_t PciConfigRequest(uint32_t function, uint32_t reg, uint32_t value, uint8_t* out,
                           uint32_t out_size) override;
  std::unique_ptr<MemoryWindow> MapRom(uint32_t rom_base, uint32_t& address) override;

 private:
  std::unique_ptr<DriverChannel> Open();
  uint16_t Port(uint32_t offset) const;

  Platform& platform_;
  const ConfigSnapshot& snapshot_;
  std::string device_path_;
  std::unique_ptr<MemoryWindow> registers_;
  RefusalLog& refusals_;
};

}  // namespace vrx
