// Clocks the PLL cannot make exactly. The library sets the PLL dividers to
// the nearest clock they reach but writes the clock asked for into the
// clock table, so that the image would claim a clock it does not run at.
// vrxflash first tries the edit on a scratch copy and then asks for the
// clock the dividers reach: the clock table, the report and every later
// look at the image then show the same value.
#pragma once

#include "session.h"

namespace vrx::cli {

// `request` is a complete edit request (operation 3, source 0, its source
// path and edit fields set); its given clocks are moved to what the PLL reaches,
// each move said on stderr. Nothing changes without an adapter or when the
// trial fails (the edit itself then reports the failure).
// Only the clocks given on the command line move (`given`): one kept from
// the image stays its own.
struct GivenClocks {
  bool memory = false;
  bool engine = false;
};
void SettleClocks(Session& session, DiagRequest& request, const DiagImageInfo& source,
                  GivenClocks given);

}  // namespace vrx::cli
