/*
 * Runs vrxflash through the shell inside a temporary directory and hands back its exit status and
 * output, with helpers that move whole files in and out of such directories. A WorkDir makes its
 * directory on construction and deletes it with everything in it on destruction, so paths taken
 * from it must not outlive it. The two output streams go to files beside the directory, which are
 * read and removed after each run, so that Files reports just what lies in the directory itself.
 */
#include "replay_run.h"

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace vrx::test {
namespace {

namespace fs = std::filesystem;

// Inside single quotes the shell treats all characters literally except the quote itself, which
// has to close, be escaped and reopen: it's becomes 'it'\''s'.
std::string Quoted(const std::string& word) {
  std::string q = "'";
  for (char c : word) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

WorkDir::WorkDir() {
  std::string pattern = (fs::temp_directory_path() / "vrx-replay-XXXXXX").string();
  // mkdtemp overwrites the six X in place, so it needs a writable buffer, and pattern then holds
  // the real name.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  dir_ = pattern;
}

WorkDir::~WorkDir() {
  // The error code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  fs::remove_all(dir_, ec);
}

RunResult WorkDir::Vrxflash(const std::vector<std::string>& args) const {
  std::string command = "cd " + Quoted(dir_) +
                        " && env -u VRXVBIOS_BACKEND -u VRXVBIOS_SIM -u VRXVBIOS_RECORD"
                        " -u VRXVBIOS_HOME " +
                        Quoted(VRX_BINARY_DIR "/vrxflash");
  for (const std::string& a : args) command += " " + Quoted(a);
  // The unique directory name is reused here, so tests running side by side do not share these
  // files.
  const std::string out = dir_ + "/../" + fs::path(dir_).filename().string() + ".out";
  const std::string err = dir_ + "/../" + fs::path(dir_).filename().string() + ".err";
  command += " </dev/null >" + Quoted(out) + " 2>" + Quoted(err);
  RunResult r;
  const int raw = std::system(command.c_str());
  // A shell that did not exit normally, for example one killed by a signal, counts as -1, which no
  // exit status can equal.
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.out = ReadText(out);
  r.err = ReadText(err);
  fs::remove(out);
  fs::remove(err);
  return r;
}

std::map<std::string, std::vector<uint8_t>> WorkDir::Files(const std::string& except) const {
  std::map<std::string, std::vector<uint8_t>> files;
  for (const auto& entry : fs::directory_iterator(dir_)) {
    const std::string name = entry.path().filename().string();
    if (name != except) files[name] = ReadBytes(entry.path().string());
  }
  return files;
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
  // A file that cannot be opened gives an empty vector and no error.
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::string SampleBoardCopy(const std::string& name, const WorkDir& dir) {
  const std::string boards = VRX_SOURCE_DIR "/data/boards/";
  std::istringstream in(ReadText(boards + name + ".board"));
  std::string text;
  for (std::string line; std::getline(in, line);) {
    // The search starts at the space after rom, so extra spaces before the name are dropped. The
    // name must be relative to the boards directory.
    if (line.rfind("rom ", 0) == 0) line = "rom " + boards + line.substr(line.find_first_not_of(' ', 3));
    text += line + "\n";
  }
  const std::string path = dir.Path(name + ".board");
  WriteBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
  return path;
}

std::string WithoutLines(const std::string& text, const std::string& part) {
  std::istringstream in(text);
  std::string kept;
  for (std::string line; std::getline(in, line);)
    if (line.find(part) == std::string::npos) kept += line + "\n";
  return kept;
}

}  // namespace vrx::test
