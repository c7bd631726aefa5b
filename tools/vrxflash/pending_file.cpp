#include "pending_file.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "command_inputs.h"
#include "input_file.h"
#include "interrupts.h"
#include "leftover_files.h"
#include "os.h"
#include "path_text.h"
#include "platform/file_faults.h"

namespace vrx::cli {
namespace {

// The standard output's file is first made in the temporary directory.
std::string NamedTempFor(const std::string& target) {
  namespace fs = std::filesystem;
  if (target == "-") {
    std::error_code ec;
    const fs::path dir = fs::temp_directory_path(ec);
    return TextOf((ec ? fs::path(".") : dir) / PathOf(NamedTempName("vrxflash-stdout.rom")));
  }
  const fs::path path = PathOf(target);
  return TextOf(path.parent_path() / PathOf(NamedTempName(TextOf(path.filename()))));
}

std::string DirectoryOf(const std::string& path) {
  return TextOf(PathOf(path).parent_path());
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
  // The flush comes first in the test so that it runs even after a failed write; buffered data may
  // fail only here.
  return std::fflush(stdout) == 0 && ok;
}

// The library's lines that say it saved a file.
constexpr std::string_view kSavedLines[] = {
    "Current ROM Image saved to file \"",
    "Edited ROM Image saved to file \"",
    "Whole flash part saved: ",
    "Flash part saved as far as the ROM window reaches: ",
};

bool SaysSaved(std::string_view line) {
  for (std::string_view head : kSavedLines)
    if (line.starts_with(head)) return true;
  return false;
}

std::string WithoutSavedLines(std::string_view text) {
  std::string kept;
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    const std::string_view line = text.substr(0, std::min(end + 1, text.size()));
    if (!SaysSaved(line)) kept += line;
    text.remove_prefix(line.size());
  }
  return kept;
}

std::string WithTargetName(std::string text, const PendingFile& file) {
  for (std::size_t at = text.find(file.temp()); at != std::string::npos;
       at = text.find(file.temp(), at + file.target().size()))
    text.replace(at, file.temp().size(), file.target());
  return text;
}

}  // namespace

std::string OutputProblem(const std::string& target, Replace replace) {
  namespace fs = std::filesystem;
  if (target == "-") return {};
  if (std::string same = OutputIsInput(target); !same.empty()) return same;
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(PathOf(target), ec);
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
    : target_(std::move(target)), replace_(replace), named_temp_(NamedTempFor(target_)) {}

PendingFile::~PendingFile() { Discard(); }

bool PendingFile::Create(std::string& error) {
  error = OutputProblem(target_, replace_);
  if (!error.empty()) return false;
  const std::string directory = DirectoryOf(named_temp_);
  RemoveLeftovers(directory);
  if (!FileStepFails(FileStep::kUnnamed, target_) && unnamed_.Create(directory)) {
    temp_ = unnamed_.path();
    open_ = true;
    return true;
  }
  return CreateNamed(error);
}

bool PendingFile::CreateNamed(std::string& error) {
  temp_ = named_temp_;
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
    committed_ = done;
    Discard();
    return done;
  }
  done = done && Sync() && Name();
  if (!done) {
    const std::string reason = LastErrorText();
    if (error.empty()) error = OutputProblem(target_, replace_);
    if (error.empty()) error = "cannot write " + target_ + ": " + reason;
    Discard();
    return false;
  }
  if (!unnamed_.open()) KeepOnInterrupt(temp_);
  unnamed_.Close();
  open_ = false;
  committed_ = true;
  return true;
}

bool PendingFile::Sync() {
  if (!unnamed_.open()) return SyncFile(temp_);
  if (FileStepFails(FileStep::kSync, target_)) {
    errno = EIO;
    return false;
  }
  return unnamed_.Sync();
}

bool PendingFile::Name() {
  if (!unnamed_.open())
    return replace_ == Replace::kNever ? RenameNew(temp_, target_) : RenameOver(temp_, target_);
  // A link is made only where no name is, which is the test a new file needs.
  if (replace_ == Replace::kNever) return unnamed_.Link(target_);
  // Only a rename replaces a file in one step, and only a named file can be
  // renamed: for that moment the file has its temporary name, which a kill
  // there leaves to a later run.
  RemoveOnInterrupt(named_temp_);
  bool named = unnamed_.Link(named_temp_);
  if (!named && errno == EEXIST && std::remove(named_temp_.c_str()) == 0)
    named = unnamed_.Link(named_temp_);
  const bool renamed = named && RenameOver(named_temp_, target_);
  const int saved = errno;
  if (named && !renamed) std::remove(named_temp_.c_str());
  KeepOnInterrupt(named_temp_);
  errno = saved;
  return renamed;
}

std::string PendingFile::LibraryWriteFailure(std::string_view library_text) const {
  constexpr std::string_view kLibraryFileTexts[] = {"File write error.", "File open error."};
  std::string_view said;
  for (std::string_view text : kLibraryFileTexts)
    if (library_text.starts_with(text)) said = text;
  if (said.empty()) return {};
  const std::string named =
      !to_stdout()        ? target_
      : unnamed_.open()   ? "a temporary file in " + DirectoryOf(named_temp_)
                          : "the temporary file " + temp_;
  // No file the library is handed is longer than the largest flash part.
  const std::string reason = unnamed_.open() ? unnamed_.TrialFailure(kLargestInput)
                                             : WriteTrialFailure(temp_, kLargestInput);
  if (!reason.empty()) return "cannot write " + named + ": " + reason;
  return "cannot write " + named + ": the library said \"" + std::string(said) +
         "\", and the same write made again succeeded, so the system gave no reason";
}

void PendingFile::Discard() {
  if (!open_) return;
  if (unnamed_.open()) {
    unnamed_.Close();
  } else {
    std::remove(temp_.c_str());
    KeepOnInterrupt(temp_);
  }
  open_ = false;
}

std::string RelayedText(std::string_view text, const PendingFile& file) {
  return WithTargetName(file.committed() ? std::string(text) : WithoutSavedLines(text), file);
}

}  // namespace vrx::cli
