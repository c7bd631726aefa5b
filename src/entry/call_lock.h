// One call of the library at a time: calls of one process wait for each
// other (they share the process's context and its configuration tables);
// a call that finds the adapter claimed by another program does not run.
#pragma once

#include <memory>
#include <mutex>

#include "platform/platform.h"

namespace vrx {

inline constexpr const char* kAdapterInUse =
    "The adapter is in use by another program. Try again when it has finished.\n";

class CallLock {
 public:
  // Waits for the process's previous call, then claims the adapter.
  explicit CallLock(Platform& platform);

  // True when another program holds the adapter: the call must not run.
  bool AdapterBusy() const { return busy_; }

 private:
  // In this order: busy_ is set while claim_ is made, and the claim is
  // released before the next call of the process may start.
  std::unique_lock<std::mutex> in_process_;
  bool busy_ = false;
  std::unique_ptr<AdapterClaim> claim_;
};

}  // namespace vrx
