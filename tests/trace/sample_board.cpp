#include "trace/sample_board.h"

#include <fstream>
#include <iterator>
#include <sstream>

namespace vrx::test {

std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<uint8_t> ReadBytes(const std::filesystem::path& path) {
  const std::string text = ReadText(path);
  return std::vector<uint8_t>(text.begin(), text.end());
}

SampleBoard LoadSample(const std::filesystem::path& path) {
  SampleBoard sample;
  std::istringstream in(ReadText(path));
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string key, value;
    words >> key >> value;
    if (key == "rom") {
      sample.rom = ReadBytes(path.parent_path() / value);
      continue;
    }
    if (key == "persist") continue;
    if (key == "flash" && value == "st-m25p05") sample.half_size = true;
    sample.lines += line + "\n";
  }
  sample.lines += "persist 0\n";
  return sample;
}

}  // namespace vrx::test
