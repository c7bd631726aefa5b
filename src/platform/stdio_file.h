#pragma once

#include <memory>
#include <string>

#include "platform/platform.h"

namespace vrx {

// A binary file of the C library ("rb" / "wb"); null when it cannot be
// opened or is not a regular file.
std::unique_ptr<File> OpenStdioFile(const std::string& path, FileMode mode);

}  // namespace vrx
