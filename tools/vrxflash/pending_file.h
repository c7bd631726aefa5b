// A file that appears under its name only once it is complete: everything
// is written to a temporary file in the target's directory, which is synced
// and given the target's name on Commit. Until then an interrupt, a kill, a
// failed write or an early return leaves nothing under the target's name.
//
// On Linux the temporary file has no name at all (O_TMPFILE): a process
// killed at any point leaves nothing behind. Elsewhere, and on a file system
// that refuses such a file, it is named .NAME.part-PID beside the target;
// what a killed run leaves under such a name is removed by a later run that
// writes into the same directory (leftover_files.h).
//
// Nothing but a regular file is ever replaced, and that only when asked
// (--force): a directory, a FIFO, a device or a socket under the target's
// name is refused, and so is a symbolic link, which is not followed (the
// rename would put the file in the link's place, not where it points).
// The target "-" is the standard output: the complete file is copied there.
#pragma once

#include <string>
#include <string_view>

#include "unnamed_file.h"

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
  // The path of the temporary file the data is written to (once created).
  const std::string& temp() const { return temp_; }
  // The file is under the target's name (or was copied to the standard
  // output).
  bool committed() const { return committed_; }

  // Checks the target and creates the temporary file (empty, and new), so
  // that a target that may not be written is found before any work. False
  // with `error` naming the target and the reason.
  bool Create(std::string& error);
  // Syncs the temporary file and gives it the target's name (or copies it
  // to the standard output). False with `error` set; the temporary file is
  // then removed.
  bool Commit(std::string& error);
  // Removes the temporary file now.
  void Discard();

  // When the library failed to write the temporary file, "cannot write
  // TARGET: REASON", else empty. The library's text names no reason
  // ("File write error."), so vrxflash writes as many bytes as the largest
  // file it has the library write to the same temporary file itself: on a
  // full disk, under a size limit or on a failing medium that write fails
  // too, and its call gives the system's reason.
  std::string LibraryWriteFailure(std::string_view library_text) const;

 private:
  bool CreateNamed(std::string& error);
  bool Sync();
  bool Name();

  std::string target_;
  Replace replace_;
  std::string named_temp_;  // .NAME.part-PID beside the target
  std::string temp_;        // named_temp_, or the unnamed file's path
  mutable UnnamedFile unnamed_;
  bool open_ = false;
  bool committed_ = false;
};

// Empty when `target` may be written with `replace`; else why not.
std::string OutputProblem(const std::string& target, Replace replace);

// The text of the library's reply to a call that wrote `file`, as vrxflash
// relays it. The library says it saved the file it was handed, which is
// vrxflash's temporary file; that is true of the target only once the file
// is committed. So the text names the target in place of the temporary
// file, and an uncommitted one's (the call failed, or the file could not be
// committed) loses the lines that say a file was saved.
std::string RelayedText(std::string_view text, const PendingFile& file);

}  // namespace vrx::cli
