// The one place where the library reaches for the simulated adapter: a
// Platform whose devices, service manager, display driver and ports are the
// simulator's. Defined in sim/; the library includes nothing from there.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace vrx {

// Builds the simulated adapter described by the board file at `board_path`
// and a Platform that reaches it, forwarding everything else to `base`.
// Null on failure, with a message naming the file and line in `error`.
std::unique_ptr<Platform> CreateSimulatedPlatform(Platform& base, const std::string& board_path,
                                                  std::string& error);

// A part model the simulator offers for a board's flash line, as a listing
// shows it. The simulator's models are its own, built from the datasheets.
struct SimulatedPartListing {
  const char* name;
  bool parallel;
  uint32_t size;
  uint32_t page_size;      // serial models
  uint16_t id;             // parallel models: device ID << 8 | manufacturer ID
  bool byte_program;       // parallel models: byte program, else page write
};

// Every model, serial ones first, in the order a listing shows them.
std::vector<SimulatedPartListing> SimulatedPartModels();

}  // namespace vrx
