// Why the kernel would not let the Linux back end at the adapter, and the
// text that tells the user what to do about it. Only permission refusals
// count: a missing file keeps its own, older meaning (an optional resource,
// no physical-memory device).
#pragma once

#include <cstdint>
#include <string>

namespace vrx {

struct LinuxRefusal {
  enum class Step { kNone, kOpen, kMap };
  Step step = Step::kNone;
  std::string path;            // the file that refused
  int error = 0;               // errno of the refused call
  uint32_t physical_base = 0;  // kMap of the physical-memory device: where
};

// True for the errors that mean "not allowed" rather than "not there".
bool IsPermissionError(int error);

// The refusal's text (1 line or 2, ending in a newline) for the adapter in
// the sysfs folder `device`; `physical_memory` is the device the ROM is
// mapped through. Empty when `refusal` is no refusal.
std::string RefusalText(const LinuxRefusal& refusal, const std::string& device,
                        const std::string& physical_memory);

}  // namespace vrx
