// The simulator's part models as `vrxflash list` shows them.
#include "platform/sim_hook.h"
#include "sim/flash/parallel_parts.h"
#include "sim/flash/serial_parts.h"

namespace vrx {

std::vector<SimulatedPartListing> SimulatedPartModels() {
  std::vector<SimulatedPartListing> models;
  for (const sim::SerialPartModel& m : sim::SerialPartModels())
    models.push_back({m.name, false, m.size, m.page_size, 0, false});
  for (const sim::ParallelPartModel& m : sim::ParallelPartModels())
    models.push_back({m.name, true, m.size, 0,
                      static_cast<uint16_t>(m.device_id << 8 | m.manufacturer_id),
                      m.family == sim::ParallelFamily::kByteProgram});
  return models;
}

}  // namespace vrx
