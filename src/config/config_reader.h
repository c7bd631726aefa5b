#pragma once

#include <string_view>

#include "config/config_tables.h"

namespace vrx {

// Fills the tables, their counts and the two settings from the text of
// VRXVBIOS.CFG (as read in text mode: line ends are "\n").
void ReadConfiguration(std::string_view text, ConfigTables& tables);

}  // namespace vrx
