// What every simulated access driver does around its own requests: the
// adapter may have stopped answering, each request costs bus time, a buffer
// declared without memory is refused, and only an accepted request reports
// the bytes it returned. The mappings it hands out are the adapter's.
#pragma once

#include <cstdint>
#include <memory>

#include "seams/seams.h"
#include "sim/adapter.h"
#include "sim/driver_codes.h"

namespace vrx::sim {

class Adapter;

class SimDriver : public DriverChannel {
 public:
  bool Control(uint32_t code, const void* in, uint32_t in_size, void* out, uint32_t out_size,
               uint32_t* returned) override {
    return Serve(code, in, in_size, out, out_size, returned,
                 [&](uint32_t& count) { return Answer(code, in, in_size, out, out_size, count); });
  }
  std::unique_ptr<MemoryWindow> Memory(uint64_t address, uint32_t length) final;
  uint32_t LastError() const final { return last_error_; }

 protected:
  explicit SimDriver(std::shared_ptr<Adapter> adapter) : adapter_(std::move(adapter)) {}

  // One request whose buffers are known to be present; `returned` is only
  // reported when the answer is true.
  virtual bool Answer(uint32_t code, const void* in, uint32_t in_size, void* out,
                      uint32_t out_size, uint32_t& returned) = 0;

  bool Refuse(uint32_t error) {
    last_error_ = error;
    return false;
  }
  // What every request goes through around the driver's own `answer`,
  // which a driver may call without a virtual dispatch.
  template <typename AnswerFn>
  bool Serve(uint32_t code, const void* in, uint32_t in_size, void* out, uint32_t out_size,
             uint32_t* returned, AnswerFn answer) {
    if (returned) *returned = 0;
    if (!adapter_->AdmitRequest(code)) return Refuse(kErrorGenFailure);
    adapter_->clock().ChargeAccess();
    if ((in_size && !in) || (out_size && !out)) return Refuse(kErrorInvalidParameter);
    uint32_t count = 0;
    const bool ok = answer(count);
    if (ok && returned) *returned = count;
    return ok;
  }
  // Both drivers give the configuration snapshot the same way.
  bool Snapshot(void* out, uint32_t out_size, uint32_t& returned);

  Adapter& adapter() { return *adapter_; }

 private:
  std::shared_ptr<Adapter> adapter_;
  uint32_t last_error_ = 0;
};

}  // namespace vrx::sim
