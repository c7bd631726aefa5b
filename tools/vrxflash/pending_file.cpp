#include "pending_file.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "command_inputs.h"
#include "input_file.h"
#include "interrupts.h"
#include "os.h"

namespace vrx::cli {
namespace {

std::string TempBeside(const std::string& target) {
  if (target == "-") return ScratchFilePath("vrxflash-stdout");
  const std::filesystem::path path(target);
  std::string name = "." + path.filename().string() + ".part-" + std::to_string(ProcessId());
  return (path.parent_path() / name).string();
}

// The complete temporary file on the standard output.
bool CopyToStdout(const std::string& path) {
  std::FILE* in = std::fopen(path.c_str(), "rb");
  if (in == nullptr) return false;
  char chunk[4096];
  bool ok = true;
  for (std::size_t n; ok && (n = std::fread(chunk, 1, sizeof chunk, in)) > 0;)
    ok = std::fwrite(chunk, 1, n, stdout) == n;
  ok = ok && std::ferror(in) == 0;
  std::fclose(in);
  return std::fflush(stdout) == 0 && ok;
}

}  // namespace

std::string OutputProblem(const std::string& target, Replace replace) {
  namespace fs = std::filesystem;
  if (target == "-") return {};
  if (std::string same = OutputIsInput(target); !same.empty()) return same;
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(target, ec);
  if (ec || !fs::exists(status)) return {};
  if (fs::is_symlink(status))
    return target + " is a symbolic link; vrxflash does not write through one: name the file "
                    "itself";
  if (fs::is_directory(status)) return "cannot write " + target + ": it is a directory";
  if (!fs::is_regular_file(status))
    return "cannot write " + target +
           ": it is not a regular file (a FIFO, a device or a socket); it is not replaced";
  if (replace == Replace::kNever)
    return target + " already exists; it is not replaced (--force replaces it)";
  return {};
}

PendingFile::PendingFile(std::string target, Replace replace)
    : target_(std::move(target)), replace_(replace), temp_(TempBeside(target_)) {}

PendingFile::~PendingFile() { Discard(); }

bool PendingFile::Create(std::string& error) {
  error = OutputProblem(target_, replace_);
  if (!error.empty()) return false;
  // A temporary name of this process's own left by an earlier run is stale.
  if (!CreateNewFile(temp_) && (std::remove(temp_.c_str()) != 0 || !CreateNewFile(temp_))) {
    error = "cannot write " + target_ + ": " + LastErrorText();
    return false;
  }
  open_ = true;
  RemoveOnInterrupt(temp_);
  return true;
}

bool PendingFile::Commit(std::string& error) {
  // The target is looked at again: something may have appeared there since.
  error = OutputProblem(target_, replace_);
  bool done = error.empty();
  if (done && to_stdout()) {
    done = CopyToStdout(temp_);
    if (!done) error = "cannot write the standard output: " + LastErrorText();
    Discard();
    return done;
  }
  if (done && !SyncFile(temp_)) done = false;
  if (done)
    done = replace_ == Replace::kNever ? RenameNew(temp_, target_) : RenameOver(temp_, target_);
  if (!done) {
    const std::string reason = LastErrorText();
    if (error.empty()) error = OutputProblem(target_, replace_);
    if (error.empty()) error = "cannot write " + target_ + ": " + reason;
    Discard();
    return false;
  }
  open_ = false;
  KeepOnInterrupt(temp_);
  return true;
}

std::string PendingFile::LibraryWriteFailure(std::string_view library_text) const {
  constexpr std::string_view kLibraryFileTexts[] = {"File write error.", "File open error."};
  std::string_view said;
  for (std::string_view text : kLibraryFileTexts)
    if (library_text.starts_with(text)) said = text;
  if (said.empty()) return {};
  // The standard output's file is first made in the temporary directory.
  const std::string named = to_stdout() ? "the temporary file " + temp_ : target_;
  // No file the library is handed is longer than the largest flash part.
  const std::string reason = WriteTrialFailure(temp_, kLargestInput);
  if (!reason.empty()) return "cannot write " + named + ": " + reason;
  return "cannot write " + named + ": the library said \"" + std::string(said) +
         "\", and the same write made again succeeded, so the system gave no reason";
}

void PendingFile::Discard() {
  if (!open_) return;
  std::remove(temp_.c_str());
  KeepOnInterrupt(temp_);
  open_ = false;
}

std::string NameTarget(std::string text, const PendingFile& file) {
  for (std::size_t at = text.find(file.temp()); at != std::string::npos;
       at = text.find(file.temp(), at + file.target().size()))
    text.replace(at, file.temp().size(), file.target());
  return text;
}

}  // namespace vrx::cli
