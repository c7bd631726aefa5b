// The platform the library's file operations run on when no adapter is
// there: files only.
#pragma once

#include "platform/no_hardware_platform.h"

namespace vrx::fileapi {

using FilesOnlyPlatform = NoHardwarePlatform;

}  // namespace vrx::fileapi
