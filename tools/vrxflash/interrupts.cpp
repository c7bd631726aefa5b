#include "interrupts.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string_view>

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

#include "console_code_page.h"

namespace vrx::cli {
namespace {

constexpr int kSlots = 4;
constexpr std::size_t kPathMax = 4096;

// Read by the handler: plain arrays and atomics only, nothing it would
// have to allocate or lock.
char g_paths[kSlots][kPathMax];
std::atomic<bool> g_used[kSlots];
std::atomic<bool> g_holding{false};
std::atomic<int> g_held{0};
std::atomic<bool> g_document_owed{false};

// The document says what the interrupted command had not done yet: the
// commands that program the part had not started, those that save a file
// had not saved it, the others write nothing at all.
constexpr char kNotProgrammedDocument[] =
    "{\"error\":\"interrupted before programming started; nothing was written\",\"exit\":130}\n";
constexpr char kNotSavedDocument[] =
    "{\"error\":\"interrupted; nothing was saved\",\"exit\":130}\n";
constexpr char kNothingWrittenDocument[] =
    "{\"error\":\"interrupted; nothing was written\",\"exit\":130}\n";
std::atomic<const char*> g_document{kNothingWrittenDocument};

constexpr char kHeldText[] =
    "\nvrxflash: the flash part is being programmed; that will finish before vrxflash "
    "exits\n";

void WriteTo(int fd, const char* text, std::size_t length) {
#if defined(_WIN32)
  _write(fd, text, static_cast<unsigned>(length));
#else
  const ssize_t ignored = write(fd, text, length);
  (void)ignored;
#endif
}

void WriteError(const char* text, std::size_t length) { WriteTo(2, text, length); }

void RemovePath(const char* path) {
#if defined(_WIN32)
  _unlink(path);
#else
  unlink(path);
#endif
}

extern "C" void OnInterrupt(int signal) {
  if (g_holding.load()) {
    if (g_held.fetch_add(1) == 0) WriteError(kHeldText, sizeof kHeldText - 1);
    std::signal(signal, &OnInterrupt);
    return;
  }
  for (int k = 0; k < kSlots; ++k)
    if (g_used[k].load()) RemovePath(g_paths[k]);
  if (g_document_owed.load()) {
    const char* document = g_document.load();
    WriteTo(1, document, std::strlen(document));
  }
  RestoreConsoleCodePage();
  _Exit(kExitInterrupted);
}

}  // namespace

void InstallInterruptHandlers() {
  std::signal(SIGINT, &OnInterrupt);
  std::signal(SIGTERM, &OnInterrupt);
#if defined(SIGHUP)
  std::signal(SIGHUP, &OnInterrupt);
#endif
#if defined(SIGPIPE)
  // A reader that goes away (vrxflash flash 2>&1 | head) must not end the
  // run in the middle of programming: the write fails instead, and the
  // outcome is the operation's.
  std::signal(SIGPIPE, SIG_IGN);
#endif
}

void RemoveOnInterrupt(const std::string& path) {
  if (path.size() >= kPathMax) return;
  for (int k = 0; k < kSlots; ++k) {
    if (g_used[k].load()) continue;
    // The path is complete before the flag is set, so the handler never removes a half-copied
    // name.
    std::memcpy(g_paths[k], path.c_str(), path.size() + 1);
    g_used[k].store(true);
    return;
  }
}

void KeepOnInterrupt(const std::string& path) {
  for (int k = 0; k < kSlots; ++k)
    if (g_used[k].load() && path == g_paths[k]) g_used[k].store(false);
}

void OweDocumentOnInterrupt(bool owed) { g_document_owed.store(owed); }

void InterruptedCommandIs(std::string_view command) {
  const bool programs = command == "flash" || command == "restore" || command == "raw";
  const bool saves = command == "save" || command == "edit" || command == "map";
  g_document.store(programs ? kNotProgrammedDocument
                   : saves  ? kNotSavedDocument
                            : kNothingWrittenDocument);
}

ProgrammingInProgress::ProgrammingInProgress() { g_holding.store(true); }
ProgrammingInProgress::~ProgrammingInProgress() { g_holding.store(false); }
// g_held is never reset, so the answer stays true after the hold has ended.
bool ProgrammingInProgress::Interrupted() { return g_held.load() != 0; }

}  // namespace vrx::cli
