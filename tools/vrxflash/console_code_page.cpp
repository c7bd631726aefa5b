#include "console_code_page.h"

#if defined(_WIN32)
#include <windows.h>

#include <cstdlib>
#endif

namespace vrx::cli {

#if defined(_WIN32)
namespace {

// 0 while the console's code page is its own.
volatile UINT console_code_page_before = 0;

void RestoreAtExit() { RestoreConsoleCodePage(); }

bool IsConsole(DWORD which) {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(which), &mode) != FALSE;
}

}  // namespace

// Without the manifest's effect (Windows before 10 version 1903) the texts
// are in the ANSI code page, and the console is left as it is.
void ShowUtf8OnConsole() {
  if (GetACP() != CP_UTF8) return;
  if (!IsConsole(STD_OUTPUT_HANDLE) && !IsConsole(STD_ERROR_HANDLE)) return;
  const UINT before = GetConsoleOutputCP();
  if (before == 0 || before == CP_UTF8 || !SetConsoleOutputCP(CP_UTF8)) return;
  console_code_page_before = before;
  std::atexit(&RestoreAtExit);
}

void RestoreConsoleCodePage() {
  if (console_code_page_before != 0) SetConsoleOutputCP(console_code_page_before);
}
#else
void ShowUtf8OnConsole() {}
void RestoreConsoleCodePage() {}
#endif

}  // namespace vrx::cli
