// The program's texts are in the process's ANSI code page, UTF-8 under its
// manifest on Windows (docs/windows.md), while a console shows the bytes
// written to it in its own output code page, the OEM one unless changed: a
// Greek file name would print as other letters.
#pragma once

namespace vrx::cli {

// On Windows, when the texts are UTF-8 and the standard output or error is
// a console, that console shows UTF-8 until the program ends; then its own
// code page comes back. Elsewhere, and in a pipe or a file, nothing changes.
void ShowUtf8OnConsole();

// Gives the console its own code page back now; for an exit that skips the
// atexit handlers (an interrupt). Safe in a signal handler.
void RestoreConsoleCodePage();

}  // namespace vrx::cli
