#include <windows.h>

#include <filesystem>
#include <string>

#include "platform/adapter_claim.h"

namespace vrx {
namespace {

// A mutex belongs to the thread that took it: the claim is released by the
// call that made it, on the same thread.
class MutexClaim : public AdapterClaim {
 public:
  explicit MutexClaim(HANDLE mutex) : mutex_(mutex) {}
  ~MutexClaim() override {
    ReleaseMutex(mutex_);
    CloseHandle(mutex_);
  }

 private:
  HANDLE mutex_;
};

}  // namespace

// The file is opened for no access at all: that needs no right to read it
// and shares it with every other opener.
std::string FileIdentity(const std::string& path) {
  HANDLE file = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return {};
  BY_HANDLE_FILE_INFORMATION info{};
  const bool known = GetFileInformationByHandle(file, &info) != FALSE;
  CloseHandle(file);
  if (!known) return {};
  const unsigned long long index =
      (static_cast<unsigned long long>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return "file " + std::to_string(info.dwVolumeSerialNumber) + ":" + std::to_string(index);
}

std::unique_ptr<AdapterClaim> ClaimAdapter(const std::string& name, bool& busy) {
  busy = false;
  const std::string full = "Global\\vrxvbios-" + name;
  HANDLE mutex = CreateMutexA(nullptr, FALSE, full.c_str());
  if (mutex == nullptr) return nullptr;
  // An abandoned mutex is one whose holder ended without releasing it: the
  // adapter is free again and this call now owns it.
  const DWORD waited = WaitForSingleObject(mutex, 0);
  if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) return std::make_unique<MutexClaim>(mutex);
  busy = waited == WAIT_TIMEOUT;
  CloseHandle(mutex);
  return nullptr;
}

// The canonical path stands in when the file cannot be looked at.
std::unique_ptr<AdapterClaim> ClaimFile(const std::string& path, bool& busy) {
  std::string key = FileIdentity(path);
  if (key.empty()) {
    std::error_code error;
    std::filesystem::path file = std::filesystem::weakly_canonical(path, error);
    if (error) file = std::filesystem::absolute(path, error);
    key = file.string();
  }
  return ClaimAdapter(HashedClaimName("board", key), busy);
}

}  // namespace vrx
