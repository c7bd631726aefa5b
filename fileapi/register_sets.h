// Whether the register set an edit applies writes each register named with
// --register. Set 1 (--apply-registers 1) rewrites the direct start-up
// registers and the PLL values; set 2 the indirect registers 0x10A..0x10F
// as well. Either rewrites only a register the image's start-up tables
// write for its kind of image: a named register that the chosen set does
// not reach would leave the image as it was while the edit succeeds.
#pragma once

#include <string>

#include "edits.h"
#include "vrxvbios/vrx_diag.h"

namespace vrx::fileapi {

// Empty when every named register is written by the chosen set; otherwise
// why the first one is not, naming the set that would write it or saying
// that none does. `tables` is the table information reply for `source`.
std::string UnwrittenRegister(const EditOptions& edits, const DiagReply& tables,
                              const std::string& source);

}  // namespace vrx::fileapi
