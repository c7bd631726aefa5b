// Library load: remember our module handle; nothing else happens at load
// or unload.
#include <windows.h>

namespace vrx {
HINSTANCE g_module_handle = nullptr;
}

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) vrx::g_module_handle = instance;
  return TRUE;
}
