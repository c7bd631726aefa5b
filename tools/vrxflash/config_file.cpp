#include "config_file.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "config/config_location.h"
#include "config/config_reader.h"
#include "os.h"

namespace vrx::cli {

std::string ConfigPath() {
  const std::string home = ConfigurationHome();
  if (!home.empty()) return ConfigurationIn(home);
  const std::vector<std::string> candidates = ConfigurationBesideProgram(ProgramPath());
  std::error_code ignored;
  for (const std::string& path : candidates)
    if (std::filesystem::is_regular_file(path, ignored)) return path;
  return candidates.front();
}

std::string SampleBoardPath() {
  const std::string program = ProgramPath();
  const std::size_t cut = program.find_last_of("/\\");
  const std::string dir = cut == std::string::npos ? "." : program.substr(0, cut);
  const std::string candidates[] = {dir + "/data/boards/st-m25p10.board",
                                    dir + "/../share/vrxvbios/boards/st-m25p10.board"};
  std::error_code ignored;
  for (const std::string& path : candidates)
    if (std::filesystem::is_regular_file(path, ignored))
      return std::filesystem::weakly_canonical(path, ignored).string();
  return candidates[1];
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
