// vrxflash's exit statuses, one table for every command (see --help).
#pragma once

#include <cstdint>

#include "core/result.h"

namespace vrx::cli {

constexpr int kExitSuccess = 0;
constexpr int kExitFailed = 1;        // the operation failed, was declined or refused
constexpr int kExitSetup = 2;         // setup failed: driver, configuration, device
constexpr int kExitNothingToDo = 3;   // the ROM already holds the image; nothing written
constexpr int kExitUnprotected = 4;   // written and verified, but the part is not write-protected
constexpr int kExitUsage = 64;
// 130: an interrupt ended the run before programming started (interrupts.h).

// A step of a command that failed with `status`. No text travels with it:
// the step showed why where it failed, or left the library's reply for its
// caller to show.
inline Result Failed(int status) { return {static_cast<int16_t>(status), {}}; }

}  // namespace vrx::cli
