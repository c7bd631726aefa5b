// The one place where the library and its tools reach for the simulated
// adapter: a Platform whose devices, service manager, display driver and
// ports are the simulator's, and the flash parts it models. Defined in sim/;
// the library includes nothing from there.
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

// A flash part the simulator models, as a board file's flash line names it.
struct SimulatedPart {
  const char* name;
  bool serial;
  uint32_t size;
  uint32_t page_size;       // serial parts
  uint8_t manufacturer_id;  // parallel parts
  uint8_t device_id;        // parallel parts
  bool byte_program;        // parallel parts: one byte per command, else page writes
};

// Every part the simulator models: the serial ones, then the parallel ones.
std::vector<SimulatedPart> SimulatedParts();

}  // namespace vrx
