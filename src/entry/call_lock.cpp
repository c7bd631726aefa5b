/*
 * Makes calls within one process take turns on a shared mutex before claiming the adapter.
 */
#include "entry/call_lock.h"

namespace vrx {
namespace {

std::mutex& ProcessCallMutex() {
  static std::mutex mutex;
  return mutex;
}

}  // namespace

CallLock::CallLock(Platform& platform)
    : in_process_(ProcessCallMutex()), claim_(platform.LockAdapter(busy_)) {}

}  // namespace vrx
