// A file that appears under its name only once it is complete: everything
// is written to a temporary file beside the target, which is synced and
// renamed into place on Commit. Until then an interrupt, a failed write or
// an early return leaves nothing under the target's name.
#pragma once

#include <string>

namespace vrx::cli {

class PendingFile {
 public:
  explicit PendingFile(std::string target);
  ~PendingFile();
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;

  const std::string& target() const { return target_; }
  // The temporary file the data is written to.
  const std::string& temp() const { return temp_; }

  // Creates the temporary file (empty), so that a target directory that
  // cannot be written is found before any work. False with `error` naming
  // the target and the system's reason.
  bool Create(std::string& error);
  // Syncs the temporary file and renames it to the target. With `keep_existing`
  // an existing target is not replaced. False with `error` set; the
  // temporary file is then removed.
  bool Commit(std::string& error, bool keep_existing = false);
  // Removes the temporary file now.
  void Discard();

 private:
  std::string target_;
  std::string temp_;
  bool open_ = false;
};

// The text of the library's reply with the temporary file's name replaced by
// the target's.
std::string NameTarget(std::string text, const PendingFile& file);

}  // namespace vrx::cli
