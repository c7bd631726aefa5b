/*
 * Hands out adapter windows and fills the snapshot for derived drivers, which call Snapshot from
 * their own handlers.
 */
#include "sim/sim_driver.h"

#include "sim/adapter.h"
#include "sim/driver_codes.h"

namespace vrx::sim {

std::unique_ptr<MemoryWindow> SimDriver::Memory(uint64_t address, uint32_t length) {
  return adapter_->WindowAt(address, length);
}

bool SimDriver::Snapshot(void* out, uint32_t out_size, uint32_t& returned) {
  // Refused before anything is written to the buffer.
  if (out_size < kSnapshotSize) return Refuse(kErrorInvalidParameter);
  adapter_->FillSnapshot(static_cast<uint8_t*>(out));
  returned = kSnapshotSize;
  return true;
}

}  // namespace vrx::sim
