#include "sim/sim_driver.h"

#include "sim/adapter.h"
#include "sim/driver_codes.h"

namespace vrx::sim {

bool SimDriver::Control(uint32_t code, const void* in, uint32_t in_size, void* out,
                        uint32_t out_size, uint32_t* returned) {
  uint32_t count = 0;
  if (returned) *returned = 0;
  if (!adapter_->AdmitRequest()) return Refuse(kErrorGenFailure);
  adapter_->clock().ChargeAccess();
  if ((in_size && !in) || (out_size && !out)) return Refuse(kErrorInvalidParameter);
  const bool ok = Answer(code, in, in_size, out, out_size, count);
  if (ok && returned) *returned = count;
  return ok;
}

std::unique_ptr<MemoryWindow> SimDriver::Memory(uint64_t address, uint32_t length) {
  return adapter_->WindowAt(address, length);
}

bool SimDriver::Refuse(uint32_t error) {
  last_error_ = error;
  return false;
}

bool SimDriver::Snapshot(void* out, uint32_t out_size, uint32_t& returned) {
  if (out_size < kSnapshotSize) return Refuse(kErrorInvalidParameter);
  adapter_->FillSnapshot(static_cast<uint8_t*>(out));
  returned = kSnapshotSize;
  return true;
}

}  // namespace vrx::sim
