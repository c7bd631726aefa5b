// Where VRXVBIOS.CFG is looked for, shared by the library and its host so
// that both read the same file: $VRXVBIOS_HOME alone when it is set (a
// directory named on purpose is not second-guessed); else the running
// program's directory, then ../share/vrxvbios relative to it, where an
// installed or relocated tree keeps the file.
#pragma once

#include <string>
#include <vector>

namespace vrx {

#if defined(_WIN32)
constexpr char kPathSeparator = '\\';
#else
constexpr char kPathSeparator = '/';
#endif

// $VRXVBIOS_HOME; empty when it is unset or empty.
std::string ConfigurationHome();

// The file in `directory` (an empty directory: the root).
std::string ConfigurationIn(const std::string& directory);

// The places to try, in order, for the program at `program_path` (a full
// path; without a separator the directory is empty).
std::vector<std::string> ConfigurationBesideProgram(const std::string& program_path);

}  // namespace vrx
