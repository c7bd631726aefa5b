// The 9x access driver: a device opened by path that answers the adapter
// information, ROM base and configuration requests, and whose linear
// mappings give the caller the register aperture and the ROM.
#pragma once

#include <cstdint>
#include <memory>

#include "sim/sim_driver.h"

namespace vrx::sim {

class W9xDriver : public SimDriver {
 public:
  static constexpr uint32_t kAdapterInfo = 1;
  static constexpr uint32_t kRomBase = 2;
  static constexpr uint32_t kSnapshot = 3;
  static constexpr uint32_t kInfoSize = 48;
  static constexpr uint32_t kConfigInputSize = 20;

  explicit W9xDriver(std::shared_ptr<Adapter> adapter) : SimDriver(std::move(adapter)) {}

 private:
  bool Answer(uint32_t code, const void* in, uint32_t in_size, void* out, uint32_t out_size,
              uint32_t& returned) override;
  bool AdapterInfo(void* out, uint32_t out_size, uint32_t& returned);
  bool RomBase(void* out, uint32_t out_size, uint32_t& returned);
  bool Config(uint32_t code, const void* in, uint32_t in_size, void* out, uint32_t out_size,
              uint32_t& returned);
};

}  // namespace vrx::sim
