// Every byte of the flash part as the library reads it (operation 3, the
// whole part), through a file of the run's own.
#pragma once

#include <cstdint>
#include <vector>

#include "session.h"

namespace vrx::cli {

// False with `status` set when the part could not be read; the failure is
// reported unless `quiet`.
bool ReadPart(Session& session, std::vector<uint8_t>& part, int& status, bool quiet = false);

}  // namespace vrx::cli
