#pragma once

#include <cstdint>

#include "core/context.h"
#include "core/result.h"

namespace vrx {

// What a parallel write ended with: error 0 and the bytes written, or the
// code of its first failure (0x01: a page kept reading back wrong; 0x11: the
// chip erase did not end; 0x12: a byte did not read back) with the count of
// bytes or the offset it had reached.
struct ParallelWriteResult {
  uint8_t error = 0;
  uint32_t count = 0;

  bool ok() const { return error == 0; }
  // "Write Error %02X: %d of %d bytes written." of a failed write of `total` bytes.
  Result Failure(uint32_t total) const;
};

// Programs a parallel part.
ParallelWriteResult ProgramParallelFlash(Context& ctx, MemoryWindow& window, const uint8_t* image,
                                         uint32_t length, uint16_t rom_id);

// The same for putting bytes back: a page-write part is given only the
// pages that differ, and a byte or page that will not take its value is
// left while the rest are written. The first failure, or the count.
ParallelWriteResult RestoreParallelFlash(Context& ctx, MemoryWindow& window, const uint8_t* image,
                                         uint32_t length, uint16_t rom_id);

}  // namespace vrx
