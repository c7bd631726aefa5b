// The NT access driver: a device that answers the NT protocol's register,
// configuration, mapping and identification requests from the adapter, and
// refuses anything that does not have exactly the protocol's shape.
#pragma once

#include <cstdint>
#include <memory>

#include "sim/sim_driver.h"

namespace vrx::sim {

class NtDriver final : public SimDriver {
 public:
  static constexpr uint32_t kReadReg32 = 0x9c40648c;
  static constexpr uint32_t kReadReg16 = 0x9c406490;
  static constexpr uint32_t kReadReg8 = 0x9c406494;
  static constexpr uint32_t kWriteReg32 = 0x9c406498;
  static constexpr uint32_t kWriteReg16 = 0x9c40649c;
  static constexpr uint32_t kWriteReg8 = 0x9c4064a0;
  static constexpr uint32_t kPciConfig = 0x9c406510;
  static constexpr uint32_t kMapPhysical = 0x9c406518;
  static constexpr uint32_t kDeviceId = 0x9c4064d8;
  static constexpr uint32_t kRegisterInputSize = 256;

  explicit NtDriver(std::shared_ptr<Adapter> adapter) : SimDriver(std::move(adapter)) {}

  // Settle reads make most of a flash's requests: answered without a
  // virtual call between the common part and this driver's own.
  bool Control(uint32_t code, const void* in, uint32_t in_size, void* out, uint32_t out_size,
               uint32_t* returned) override;
  // Runs of window stores with a settle read each (a page copy) are made
  // on the adapter in one go when every request of them is a well-formed
  // 32-bit register read the adapter would admit.
  bool StoreRun(MemoryWindow& window, uint32_t offset, const uint8_t* bytes, uint32_t length,
                uint32_t code, const void* in, uint32_t in_size, uint32_t out_size) override;

 private:
  bool Answer(uint32_t code, const void* in, uint32_t in_size, void* out, uint32_t out_size,
              uint32_t& returned) override;
  bool RegisterRead(unsigned bits, const void* in, uint32_t in_size, void* out, uint32_t out_size,
                    uint32_t& returned);
  // The same for 32 bits, the width of every settle read.
  bool RegisterRead32(const void* in, uint32_t in_size, void* out, uint32_t out_size,
                      uint32_t& returned);
  bool RegisterWrite(unsigned bits, const void* in, uint32_t in_size, uint32_t out_size);
  bool PciConfig(const void* in, uint32_t in_size, void* out, uint32_t out_size,
                 uint32_t& returned);
  bool MapPhysical(const void* in, uint32_t in_size, void* out, uint32_t out_size,
                   uint32_t& returned);
  bool DeviceId(uint32_t in_size, void* out, uint32_t out_size, uint32_t& returned);
};

}  // namespace vrx::sim
