// The NT access driver: a device that answers the NT protocol's register,
// configuration, mapping and identification requests from the adapter, and
// refuses anything that does not have exactly the protocol's shape.
#pragma once

#include <cstdint>
#include <memory>

#include "hw/seams.h"

namespace vrx::sim {

class Adapter;

class NtDriver : public DriverChannel {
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

  explicit NtDriver(std::shared_ptr<Adapter> adapter) : adapter_(std::move(adapter)) {}

  bool Control(uint32_t code, const void* in, uint32_t in_size, void* out, uint32_t out_size,
               uint32_t* returned) override;
  std::unique_ptr<MemoryWindow> Memory(uint64_t address, uint32_t length) override;
  uint32_t LastError() const override { return last_error_; }

 private:
  bool Refuse(uint32_t error);
  bool RegisterRead(unsigned bits, const void* in, uint32_t in_size, void* out, uint32_t out_size,
                    uint32_t& returned);
  bool RegisterWrite(unsigned bits, const void* in, uint32_t in_size, uint32_t out_size);
  bool PciConfig(const void* in, uint32_t in_size, void* out, uint32_t out_size,
                 uint32_t& returned);
  bool MapPhysical(const void* in, uint32_t in_size, void* out, uint32_t out_size,
                   uint32_t& returned);
  bool DeviceId(uint32_t in_size, void* out, uint32_t out_size, uint32_t& returned);

  std::shared_ptr<Adapter> adapter_;
  uint32_t last_error_ = 0;
};

}  // namespace vrx::sim
