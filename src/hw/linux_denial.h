// Why the kernel would not let the Linux back end at the adapter, and the
// text that tells the user what to do about it. Opening a file counts as
// refused only for a denied permission: a missing file keeps its own, older
// meaning (an optional resource, no physical-memory device). A mapping
// counts as refused for every answer by which the kernel turns one down. The
// accesses a driver fails once it is reached are a RefusalLog's business.
#pragma once

#include <cstdint>
#include <string>

namespace vrx {

struct LinuxDenial {
  enum class Step { kNone, kOpen, kMap };
  Step step = Step::kNone;
  std::string path;            // the file that refused
  int error = 0;               // errno of the refused call
  uint32_t physical_base = 0;  // kMap of the physical-memory device: where
};

// True for the errors that mean "not allowed" rather than "not there".
bool IsPermissionError(int error);

// True when `error` from `step` is the kernel refusing the adapter: a denied
// permission for an open; for a mapping also EINVAL (a range a driver has
// claimed) and EIO.
bool IsRefusal(LinuxDenial::Step step, int error);

// The name of the driver bound to the device in the sysfs folder `device`;
// empty when none is.
std::string BoundDriver(const std::string& device);

// The denial's text (two lines, each ending in a newline) for the adapter
// in the sysfs folder `device`; `physical_memory` is the device the ROM is
// mapped through. Empty when `denial` is no denial.
std::string DenialText(const LinuxDenial& denial, const std::string& device,
                        const std::string& physical_memory);

}  // namespace vrx
