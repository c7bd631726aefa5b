// The 9x access driver: a device opened by path that answers the adapter
// information, ROM base and configuration requests, and whose linear
// mappings give the caller the register aperture and the ROM.
#pragma once

#include <cstdint>
#include <memory>

#include "hw/seams.h"

namespace vrx::sim {

class Adapter;

class W9xDriver : public DriverChannel {
 public:
  static constexpr uint32_t kAdapterInfo = 1;
  static constexpr uint32_t kRomBase = 2;
  static constexpr uint32_t kSnapshot = 3;
  static constexpr uint32_t kInfoSize = 48;
  static constexpr uint32_t kConfigInputSize = 20;

  explicit W9xDriver(std::shared_ptr<Adapter> adapter) : adapter_(std::move(adapter)) {}

  bool Control(uint32_t code, const void* in, uint32_t in_size, void* out, uint32_t out_size,
               uint32_t* returned) override;
  std::unique_ptr<MemoryWindow> Memory(uint64_t address, uint32_t length) override;
  uint32_t LastError() const override { return last_error_; }

 private:
  bool Refuse(uint32_t error);
  bool AdapterInfo(void* out, uint32_t out_size, uint32_t& returned);
  bool RomBase(void* out, uint32_t out_size, uint32_t& returned);
  bool Config(uint32_t code, const void* in, uint32_t in_size, void* out, uint32_t out_size,
              uint32_t& returned);

  std::shared_ptr<Adapter> adapter_;
  uint32_t last_error_ = 0;
};

}  // namespace vrx::sim
