// Runs the built vrxflash as a separate process in a directory of its own,
// for recording a command and replaying it elsewhere.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace vrx::test {

struct RunResult {
  int status = -1;
  std::string out;
  std::string err;
};

class WorkDir {
 public:
  WorkDir();
  ~WorkDir();
  WorkDir(const WorkDir&) = delete;
  WorkDir& operator=(const WorkDir&) = delete;

  const std::string& path() const { return dir_; }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }

  // vrxflash ARGS with this directory as the working directory, stdin from
  // /dev/null and no simulator chosen by the environment.
  RunResult Vrxflash(const std::vector<std::string>& args) const;
  // Every file here but `except`, by name, with its bytes.
  std::map<std::string, std::vector<uint8_t>> Files(const std::string& except = "") const;

 private:
  std::string dir_;
};

std::vector<uint8_t> ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);
// A copy in `dir` of the sample board `name` (data/boards/NAME.board), its
// ROM file named by its full path: runs side by side must not claim one
// board file. Returns the copy's path.
std::string SampleBoardCopy(const std::string& name, const WorkDir& dir);

// `text` without the lines that contain `part`.
std::string WithoutLines(const std::string& text, const std::string& part);

}  // namespace vrx::test
