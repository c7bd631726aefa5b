// How a failed cell is shown: its status, its text and every failed check.
#pragma once

#include <string>

#include "fault_cell.h"

namespace vrx::test {

inline std::string Report(const CellResult& r) {
  std::string out = "status " + std::to_string(r.status) + ", \"" + r.message + "\"";
  for (const auto& p : r.problems) out += "\n  " + p;
  return out;
}

}  // namespace vrx::test
