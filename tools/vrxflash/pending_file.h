// A file that appears under its name only once it is complete: everything
// is written to a temporary file beside the target, which is synced and
// renamed into place on Commit. Until then an interrupt, a failed write or
// an early return leaves nothing under the target's name.
//
// Nothing but a regular file is ever replaced, and that only when asked
// (--force): a directory, a FIFO, a device or a socket under the target's
// name is refused, and so is a symbolic link, which is not followed (the
// rename would put the file in the link's place, not where it points).
// The target "-" is the standard output: the complete file is copied there.
#pragma once

#include <string>
#include <string_view>

namespace vrx::cli {

enum class Replace {
  kNever,        // an existing file is kept and the write refused
  kRegularFile,  // --force: an existing regular file is replaced
};

class PendingFile {
 public:
  explicit PendingFile(std::string target, Replace replace = Replace::kNever);
  ~PendingFile();
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;

  const std::string& target() const { return target_; }
  bool to_stdout() const { return target_ == "-"; }
  // The temporary file the data is written to.
  const std::string& temp() const { return temp_; }

  // Checks the target and creates the temporary file (empty, and new), so
  // that a target that may not be written is found before any work. False
  // with `error` naming the target and the reason.
  bool Create(std::string& error);
  // Syncs the temporary file and renames it to the target (or copies it to
  // the standard output). False with `error` set; the temporary file is
  // then removed.
  bool Commit(std::string& error);
  // Removes the temporary file now.
  void Discard();

  // When the library failed to write the temporary file, "cannot write
  // TARGET: REASON", else empty. The library's text names no reason
  // ("File write error."), so vrxflash writes as many bytes as the largest
  // file it has the library write to the same temporary path itself: on a
  // full disk, under a size limit or on a failing medium that write fails
  // too, and its call gives the system's reason.
  std::string LibraryWriteFailure(std::string_view library_text) const;

 private:
  std::string target_;
  Replace replace_;
  std::string temp_;
  bool open_ = false;
};

// Empty when `target` may be written with `replace`; else why not.
std::string OutputProblem(const std::string& target, Replace replace);

// The text of the library's reply with the temporary file's name replaced by
// the target's.
std::string NameTarget(std::string text, const PendingFile& file);

}  // namespace vrx::cli
