// What the Win32 tests ask the system directly, so that every check reads
// the state Windows (or Wine) really holds rather than what the library says.
#pragma once

#include <windows.h>
// The library's Platform has a StartService of its own; keep the header's
// macro from renaming it in every file that includes both.
#undef StartService

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

namespace vrx::test {

// The directory of the running test program, as Windows reports it.
inline std::string ProgramDirectory() {
  char buffer[MAX_PATH];
  const DWORD n = GetModuleFileNameA(nullptr, buffer, sizeof buffer);
  const std::string path(buffer, n);
  return path.substr(0, path.rfind('\\'));
}

// The configuration of a service, or nothing when the service does not exist.
struct ServiceFacts {
  DWORD type = 0;
  DWORD start = 0;
  std::string binary;
};

inline std::optional<ServiceFacts> QueryServiceFacts(const char* name) {
  SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
  if (!manager) return std::nullopt;
  std::optional<ServiceFacts> facts;
  if (SC_HANDLE service = OpenServiceA(manager, name, SERVICE_QUERY_CONFIG)) {
    alignas(QUERY_SERVICE_CONFIGA) char buffer[8192];
    auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGA*>(buffer);
    DWORD needed = 0;
    if (QueryServiceConfigA(service, config, sizeof buffer, &needed))
      facts = ServiceFacts{config->dwServiceType, config->dwStartType,
                           config->lpBinaryPathName ? config->lpBinaryPathName : ""};
    else
      facts = ServiceFacts{};
    CloseServiceHandle(service);
  }
  CloseServiceHandle(manager);
  return facts;
}

// A value under HKEY_LOCAL_MACHINE, read back with the registry's own calls.
struct RegistryValue {
  DWORD type = 0;
  DWORD size = 0;
  uint32_t dword = 0;
};

inline std::optional<RegistryValue> ReadMachineValue(const std::string& key,
                                                     const std::string& name) {
  HKEY hk = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &hk) != ERROR_SUCCESS)
    return std::nullopt;
  RegistryValue value;
  BYTE data[16] = {};
  value.size = sizeof data;
  const LONG rc = RegQueryValueExA(hk, name.c_str(), nullptr, &value.type, data, &value.size);
  RegCloseKey(hk);
  if (rc != ERROR_SUCCESS) return std::nullopt;
  value.dword = data[0] | data[1] << 8 | data[2] << 16 | static_cast<uint32_t>(data[3]) << 24;
  return value;
}

inline void DeleteMachineValue(const std::string& key, const std::string& name) {
  HKEY hk = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_SET_VALUE, &hk) != ERROR_SUCCESS)
    return;
  RegDeleteValueA(hk, name.c_str());
  RegCloseKey(hk);
}

// A file that exists for one test and is removed after it.
class ScopedFile {
 public:
  ScopedFile(std::string path, const std::string& text) : path_(std::move(path)) {
    if (std::FILE* f = std::fopen(path_.c_str(), "wb")) {
      std::fwrite(text.data(), 1, text.size(), f);
      std::fclose(f);
    }
  }
  ~ScopedFile() { std::remove(path_.c_str()); }
  ScopedFile(const ScopedFile&) = delete;
  ScopedFile& operator=(const ScopedFile&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace vrx::test
