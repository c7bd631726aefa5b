#pragma once

#include "seams/seams.h"

namespace vrx {

// The x86 in/out instructions (32-bit builds, where the 9x family runs);
// null on builds that have none.
PortIo* X86Ports();

}  // namespace vrx
