// The few operating-system services the host needs beyond the standard
// library: the environment, terminals, local time and a background ticker.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace vrx::cli {

void SetEnvironment(const char* name, const char* value);
bool IsTerminal(std::FILE* stream);
// Local time as YYYYMMDD-HHMMSS.
std::string LocalTimestamp();

// The system's text for the last failed call ("No such file or directory").
std::string LastErrorText();
// Writes a file's data through to the disk. False with LastErrorText set.
bool SyncFile(const std::string& path);
// Renames `from` to `to`, replacing `to`. False with LastErrorText set.
bool RenameOver(const std::string& from, const std::string& to);
// Renames `from` to `to` only when nothing is there under that name (the
// test and the rename are one step where the file system allows it). False
// with LastErrorText set ("File exists" when something is).
bool RenameNew(const std::string& from, const std::string& to);
// Creates an empty file that did not exist, never opening one that does
// (a link or a FIFO planted under the name). False with LastErrorText set.
bool CreateNewFile(const std::string& path);
// Writes `bytes` bytes to a new file at `path` (one there first is removed),
// syncs and removes it: the system's text for the first call that fails,
// or empty when every call succeeded. For a write that failed without
// saying why: the same write, made here, fails for the same reason.
std::string WriteTrialFailure(const std::string& path, std::uintmax_t bytes);
// The same write into the open descriptor `fd`, which is then closed.
std::string ZeroWriteFailure(int fd, std::uintmax_t bytes);
// This process's ID, for names of temporary files.
unsigned long ProcessId();
// A file of this run's own in the temporary directory (the current one when
// there is none): STEM-PID.rom.
std::string ScratchFilePath(const std::string& stem);
// The running program's full path (empty when unknown).
std::string ProgramPath();

// Calls a function every `period_ms` milliseconds on a thread of its own
// until Stop() (or destruction).
class Ticker {
 public:
  using Tick = void (*)();
  Ticker() = default;
  ~Ticker() { Stop(); }
  Ticker(const Ticker&) = delete;
  Ticker& operator=(const Ticker&) = delete;

  void Start(Tick tick, unsigned period_ms);
  void Stop();

  struct State;

 private:
  State* state_ = nullptr;
};

}  // namespace vrx::cli
