// A temporary file without a name, in the directory its target will be in
// (Linux: O_TMPFILE), named only once it is complete. A process killed
// before then leaves nothing behind: the system frees such a file with its
// last descriptor. Other systems, and file systems that refuse such a
// file, have none; the caller then uses a named temporary file.
#pragma once

#include <cstdint>
#include <string>

namespace vrx::cli {

class UnnamedFile {
 public:
  UnnamedFile() = default;
  ~UnnamedFile() { Close(); }
  UnnamedFile(const UnnamedFile&) = delete;
  UnnamedFile& operator=(const UnnamedFile&) = delete;

  // Creates the file in `directory`. False, with nothing created, where no
  // such file can be made there or it cannot be reached by a path.
  bool Create(const std::string& directory);
  bool open() const { return fd_ >= 0; }
  // The path by which anyone in this process opens the file
  // (/proc/self/fd/N); the library writes the file through it.
  const std::string& path() const { return path_; }

  // Writes the file's data through to the disk. False with errno set.
  bool Sync();
  // Gives the file the name `target`, where nothing may be: false with
  // errno EEXIST when something is.
  bool Link(const std::string& target);
  // As WriteTrialFailure, into this file; it is left empty.
  std::string TrialFailure(std::uintmax_t bytes);
  // Drops the file, unless Link named it.
  void Close();

 private:
  int fd_ = -1;
  std::string path_;
};

}  // namespace vrx::cli
