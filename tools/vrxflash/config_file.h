// VRXVBIOS.CFG as the library reads it: from $VRXVBIOS_HOME, else beside
// the library module.
#pragma once

#include <memory>
#include <string>

#include "config/config_tables.h"

namespace vrx::cli {

std::string ConfigPath();

// The tables of the configuration file; null with `error` set (naming the
// file and the system's reason) when it cannot be read.
std::unique_ptr<ConfigTables> ReadConfigFile(std::string& error);

}  // namespace vrx::cli
