#include "board_storage.h"

#include <fstream>
#include <sstream>

namespace vrx::cli {

BoardStorage ReadBoardStorage(const std::string& path) {
  BoardStorage storage;
  std::ifstream in(path, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    // A comment starts at ';' or '#', as the simulator reads the file.
    line = line.substr(0, line.find_first_of(";#"));
    std::istringstream words(line);
    std::string key, value;
    if (!(words >> key)) continue;
    words >> value;
    if (key == "persist") storage.persist = value == "1" || value == "on";
    if (key == "rom") storage.has_rom = !value.empty();
  }
  return storage;
}

std::string MemoryOnlyNote(const std::string& path, const BoardStorage& storage) {
  if (storage.Persistent()) return "";
  const std::string why = storage.persist ? "it names no rom file" : "persist 0 in " + path;
  const std::string start = storage.has_rom ? "its ROM file" : "an erased part";
  return "this simulated board keeps its ROM in memory only (" + why +
         "): the next command starts from " + start +
         " again; to keep what is written, copy the board file and its rom file and set "
         "persist 1 in the copy";
}

}  // namespace vrx::cli
