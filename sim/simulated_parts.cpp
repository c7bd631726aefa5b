// The simulator's part models as the library's tools list them.
#include "platform/sim_hook.h"
#include "sim/flash/parallel_parts.h"
#include "sim/flash/serial_parts.h"

namespace vrx {

std::vector<SimulatedPart> SimulatedParts() {
  std::vector<SimulatedPart> parts;
  for (const sim::SerialPartModel& m : sim::SerialPartModels())
    parts.push_back({m.name, true, m.size, m.page_size, 0, 0, false});
  for (const sim::ParallelPartModel& m : sim::ParallelPartModels())
    parts.push_back({m.name, false, m.size, 0, m.manufacturer_id, m.device_id,
                     m.family == sim::ParallelFamily::kByteProgram});
  return parts;
}

}  // namespace vrx
