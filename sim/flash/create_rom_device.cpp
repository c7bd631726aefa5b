/*
 * Builds the emulated flash device that the options name. The name "none" gives a stub; any other
 * name is looked up among the serial models first, then the parallel ones. Initial contents are
 * checked against the part's size, then stored straight into its cells, with no command cycles or
 * busy time. A null result means failure, with the reason in `error`.
 */
#include <memory>
#include <string>

#include "sim/flash/parallel_parts.h"
#include "sim/flash/parallel_rom_device.h"
#include "sim/flash/serial_parts.h"
#include "sim/flash/serial_rom_device.h"
#include "sim/rom_device.h"

namespace vrx::sim {
namespace {

// A board without a flash part: the window floats high.
class NoRomDevice final : public RomDevice {
 public:
  uint8_t WindowRead(uint32_t) override { return 0xFF; }
  void WindowWrite(uint32_t, uint8_t) override {}
  bool is_serial() const override { return false; }
  std::vector<uint8_t> Contents() const override { return {}; }
};

bool ContentsFit(const RomDeviceOptions& options, uint32_t size, std::string& error) {
  // An exact fit passes, and a shorter image leaves the remaining cells at the 0xFF that
  // FlashArray starts with.
  if (options.contents.size() <= size) return true;
  error = "ROM contents of " + std::to_string(options.contents.size()) +
          " bytes do not fit the " + std::to_string(size) + "-byte part " + options.model;
  return false;
}

}  // namespace

std::unique_ptr<RomDevice> CreateRomDevice(const RomDeviceOptions& options, SimClock& clock,
                                           std::string& error) {
  if (options.model == "none") return std::make_unique<NoRomDevice>();

  if (const SerialPartModel* model = FindSerialPartModel(options.model)) {
    if (!ContentsFit(options, model->size, error)) return nullptr;
    auto device = std::make_unique<SerialRomDevice>(*model, options, clock);
    // The size check above keeps this cast from losing bits.
    device->part().array().Load(options.contents.data(),
                                static_cast<uint32_t>(options.contents.size()));
    return device;
  }

  if (const ParallelPartModel* model = FindParallelPartModel(options.model)) {
    if (!ContentsFit(options, model->size, error)) return nullptr;
    auto device = std::make_unique<ParallelRomDevice>(*model, options, clock);
    // The image is in window order, so LoadContents maps each offset and byte through the wiring.
    device->LoadContents(options.contents);
    return device;
  }

  error = "unknown flash model '" + options.model + "'";
  return nullptr;
}

}  // namespace vrx::sim
