// vrxflash's exit statuses, one table for every command (see --help).
#pragma once

namespace vrx::cli {

constexpr int kExitSuccess = 0;
constexpr int kExitFailed = 1;        // the operation failed, was declined or refused
constexpr int kExitSetup = 2;         // setup failed: driver, configuration, device
constexpr int kExitNothingToDo = 3;   // the ROM already holds the image; nothing written
constexpr int kExitUnprotected = 4;   // written and verified, but the part is not write-protected
constexpr int kExitUsage = 64;
// 130: an interrupt ended the run before programming started (interrupts.h).

}  // namespace vrx::cli
