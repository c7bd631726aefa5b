/*
 * Builds the candidate paths of the configuration file as plain strings, without checking that a
 * file exists.
 */
#include "config/config_location.h"

#include <cstdlib>

namespace vrx {

std::string ConfigurationHome() {
  const char* home = std::getenv("VRXVBIOS_HOME");
  // getenv gives null for an unset variable, and a std::string must not be built from null.
  return home != nullptr ? std::string(home) : std::string();
}

std::string ConfigurationIn(const std::string& directory) {
  return directory + kPathSeparator + "VRXVBIOS.CFG";
}

std::vector<std::string> ConfigurationBesideProgram(const std::string& program_path) {
  const std::size_t cut = program_path.rfind(kPathSeparator);
  const std::string directory = cut == std::string::npos ? std::string() : program_path.substr(0, cut);
  const std::string shared = directory + kPathSeparator + ".." + kPathSeparator + "share" +
                             kPathSeparator + "vrxvbios";
  // With '/' as separator, /opt/bin/tool gives /opt/bin/VRXVBIOS.CFG, then
  // /opt/bin/../share/vrxvbios/VRXVBIOS.CFG.
  return {ConfigurationIn(directory), ConfigurationIn(shared)};
}

}  // namespace vrx
