#include "config_file.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "config/config_reader.h"
#include "os.h"

namespace vrx::cli {

std::string ConfigPath() {
  const char* home = std::getenv("VRXVBIOS_HOME");
  const std::string directory = home != nullptr && *home != '\0' ? home : LibraryDirectory();
  return directory + "/VRXVBIOS.CFG";
}

std::unique_ptr<ConfigTables> ReadConfigFile(std::string& error) {
  const std::string path = ConfigPath();
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot read " + path + ": " + LastErrorText();
    return nullptr;
  }
  std::string text;
  for (char c; in.get(c);)
    if (c != '\r') text.push_back(c);
  auto tables = std::make_unique<ConfigTables>();
  ReadConfiguration(text, *tables);
  return tables;
}

}  // namespace vrx::cli
