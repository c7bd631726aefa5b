#include <windows.h>

#include "platform/adapter_claim.h"

namespace vrx {
namespace {

// A mutex belongs to the thread that took it: the claim is released by the
// call that made it, on the same thread.
class MutexClaim : public AdapterClaim {
 public:
  explicit MutexClaim(HANDLE mutex) : mutex_(mutex) {}
  ~MutexClaim() override {
    ReleaseMutex(mutex_);
    CloseHandle(mutex_);
  }

 private:
  HANDLE mutex_;
};

}  // namespace

std::unique_ptr<AdapterClaim> ClaimAdapter(const std::string& name, bool& busy) {
  busy = false;
  const std::string full = "Global\\vrxvbios-" + name;
  HANDLE mutex = CreateMutexA(nullptr, FALSE, full.c_str());
  if (mutex == nullptr) return nullptr;
  // An abandoned mutex is one whose holder ended without releasing it: the
  // adapter is free again and this call now owns it.
  const DWORD waited = WaitForSingleObject(mutex, 0);
  if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) return std::make_unique<MutexClaim>(mutex);
  busy = waited == WAIT_TIMEOUT;
  CloseHandle(mutex);
  return nullptr;
}

}  // namespace vrx
