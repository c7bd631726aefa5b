#include "config_file.h"

#include <cstdio>
#include <filesystem>
#include <vector>

#include "config/config_location.h"
#include "config/config_reader.h"
#include "os.h"
#include "path_text.h"

namespace vrx::cli {

std::string ConfigPath() {
  const std::string home = ConfigurationHome();
  if (!home.empty()) return ConfigurationIn(home);
  const std::vector<std::string> candidates = ConfigurationBesideProgram(ProgramPath());
  std::error_code ignored;
  for (const std::string& path : candidates)
    if (std::filesystem::is_regular_file(PathOf(path), ignored)) return path;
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
    if (std::filesystem::is_regular_file(PathOf(path), ignored))
      return TextOf(std::filesystem::weakly_canonical(PathOf(path), ignored));
  return candidates[1];
}

std::unique_ptr<ConfigTables> ReadConfigFile(std::string& error) {
  const std::string path = ConfigPath();
  // stdio, not a stream: vrxflash then carries no stream and locale code.
  std::FILE* in = std::fopen(path.c_str(), "rb");
  if (in == nullptr) {
    error = "cannot read " + path + ": " + LastErrorText();
    return nullptr;
  }
  std::string text;
  char chunk[4096];
  for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, in)) > 0;)
    for (std::size_t i = 0; i < n; ++i)
      if (chunk[i] != '\r') text.push_back(chunk[i]);
  std::fclose(in);
  auto tables = std::make_unique<ConfigTables>();
  ReadConfiguration(text, *tables);
  return tables;
}

}  // namespace vrx::cli
