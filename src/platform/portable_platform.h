#pragma once

#include <memory>

#include "platform/platform.h"

namespace vrx {

// The platform of the running system: Win32 on Windows, the portable
// implementation elsewhere.
std::unique_ptr<Platform> CreateSystemPlatform();

}  // namespace vrx
