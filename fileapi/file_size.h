// How large a file the file commands inspect. A file is looked at whatever
// part it could be programmed into: a network card's option ROM or a dump of
// a larger device is still an image worth reading. The bound is the largest
// expansion ROM a PCI device can decode (its ROM base register decodes at
// most 16 MiB), so that nothing larger is held in memory for nothing.
#pragma once

#include <cstdint>
#include <string>

namespace vrx::fileapi {

constexpr std::uintmax_t kLargestInspectedFile = std::uintmax_t{16} << 20;

// Empty when a file of `size` bytes may be inspected; else why not, in words
// that follow "cannot read FILE: ".
std::string InspectedSizeProblem(std::uintmax_t size);

}  // namespace vrx::fileapi
