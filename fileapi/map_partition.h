// The rows of an image map from the structures found in it: each byte of
// the file goes to exactly one row.
#pragma once

#include <cstdint>
#include <vector>

#include "image_map.h"

namespace vrx::fileapi {

// `structures` are present regions inside the file, in any order, which may
// overlap: a byte covered by several belongs to the shortest of them (the
// first given of equal ones), so a structure nested in another splits it and
// the part after it is named "... (continued)". Bytes no structure covers
// become runs of unused fill (at least 16 bytes of 0xFF or 0x00) and of data
// not described. The rows come back in file order and cover [0, file size).
std::vector<MapRegion> PartitionFile(const std::vector<MapRegion>& structures,
                                     const std::vector<uint8_t>& file);

}  // namespace vrx::fileapi
