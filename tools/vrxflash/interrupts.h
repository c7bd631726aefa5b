// SIGINT, SIGTERM and SIGHUP. Outside programming an interrupt ends the run
// at once, removing the temporary files registered here. While the part is
// programmed it is held: the first one says on stderr that programming goes
// on, and the run ends normally with the operation's result. SIGPIPE is
// ignored for the whole run: a write to a pipe nobody reads any more fails
// like any other write and never ends the run.
#pragma once

#include <string>
#include <string_view>

namespace vrx::cli {

constexpr int kExitInterrupted = 130;

void InstallInterruptHandlers();

// Temporary files removed when an interrupt ends the run (a few at a time).
void RemoveOnInterrupt(const std::string& path);
void KeepOnInterrupt(const std::string& path);
// With --json, until the run's document is printed: an interrupt that ends
// the run prints the error document for status 130 on stdout.
void OweDocumentOnInterrupt(bool owed);
// The command that runs, so that the document names what it had not done
// ("interrupted; nothing was saved" for save).
void InterruptedCommandIs(std::string_view command);

// Holds interrupts for its lifetime.
class ProgrammingInProgress {
 public:
  ProgrammingInProgress();
  ~ProgrammingInProgress();
  ProgrammingInProgress(const ProgrammingInProgress&) = delete;
  ProgrammingInProgress& operator=(const ProgrammingInProgress&) = delete;

  // True when an interrupt arrived while held.
  static bool Interrupted();
};

}  // namespace vrx::cli
