#include "pending_file.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "interrupts.h"
#include "os.h"

namespace vrx::cli {
namespace {

std::string TempBeside(const std::string& target) {
  const std::filesystem::path path(target);
  std::string name = "." + path.filename().string() + ".part-" + std::to_string(ProcessId());
  return (path.parent_path() / name).string();
}

}  // namespace

PendingFile::PendingFile(std::string target) : target_(std::move(target)), temp_(TempBeside(target_)) {}

PendingFile::~PendingFile() { Discard(); }

bool PendingFile::Create(std::string& error) {
  std::FILE* f = std::fopen(temp_.c_str(), "wb");
  if (f == nullptr) {
    error = "cannot write " + target_ + ": " + LastErrorText();
    return false;
  }
  std::fclose(f);
  open_ = true;
  RemoveOnInterrupt(temp_);
  return true;
}

bool PendingFile::Commit(std::string& error, bool keep_existing) {
  std::error_code ec;
  if (keep_existing && std::filesystem::exists(target_, ec)) {
    error = "the file " + target_ + " already exists";
    Discard();
    return false;
  }
  if (!SyncFile(temp_) || !RenameOver(temp_, target_)) {
    error = "cannot write " + target_ + ": " + LastErrorText();
    Discard();
    return false;
  }
  open_ = false;
  KeepOnInterrupt(temp_);
  return true;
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
