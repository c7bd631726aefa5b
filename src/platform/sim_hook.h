// The one place where the library reaches for the simulated adapter: a
// Platform whose devices, service manager, display driver and ports are the
// simulator's. Defined in sim/; the library includes nothing from there.
#pragma once

#include <memory>
#include <string>

#include "platform/platform.h"

namespace vrx {

// Builds the simulated adapter described by the board file at `board_path`
// and a Platform that reaches it, forwarding everything else to `base`.
// Null on failure, with a message naming the file and line in `error`.
std::unique_ptr<Platform> CreateSimulatedPlatform(Platform& base, const std::string& board_path,
                                                  std::string& error);

}  // namespace vrx
