// VRXVBIOS.CFG as the library reads it, from the places and in the order
// of config/config_location.h.
#pragma once

#include <memory>
#include <string>

#include "config/config_tables.h"

namespace vrx::cli {

// The first of those places that holds the file; the first place when none does.
std::string ConfigPath();

// The sample serial board, where the build tree (data/boards beside the
// program) or an installed tree (../share/vrxvbios/boards) keeps it; the
// installed place when neither holds it.
std::string SampleBoardPath();

// The tables of the configuration file; null with `error` set (naming the
// file and the system's reason) when it cannot be read.
std::unique_ptr<ConfigTables> ReadConfigFile(std::string& error);

}  // namespace vrx::cli
