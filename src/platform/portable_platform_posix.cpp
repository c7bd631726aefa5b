// The platform of a system without the Windows services: a real clock and
// real files, no access drivers, no service manager, no display driver. The
// registry and the message box are kept in memory so that a run can still
// complete its steps.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <thread>
#include <vector>

#include "platform/display_device.h"
#include "platform/portable_platform.h"
#include "platform/stdio_file.h"

namespace vrx {
namespace {

class PortablePlatform : public Platform {
 public:
  uint32_t NowMs() override {
    const auto since = std::chrono::steady_clock::now() - start_;
    return static_cast<uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
  }

  void SleepMs(uint32_t ms) override {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  }

  std::tm LocalTime() override {
    const std::time_t now = std::time(nullptr);
    std::tm out{};
    localtime_r(&now, &out);
    return out;
  }

  bool ModulePath(std::string& path) override {
    std::vector<char> buffer(4096);
    const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (n <= 0) return false;
    path.assign(buffer.data(), static_cast<std::size_t>(n));
    return true;
  }

  std::string ShortPath(const std::string& path) override { return path; }

  // An NT-family version word: the top bit is clear.
  uint32_t SystemVersion() override { return 0x00000A00; }

  std::unique_ptr<File> OpenFile(const std::string& path, FileMode mode) override {
    return OpenStdioFile(path, mode);
  }

  std::unique_ptr<DriverChannel> OpenDevice(const std::string&, const DeviceOpen&,
                                            uint32_t& error) override {
    error = kFileNotFound;
    return nullptr;
  }

  bool OpenServiceManager() override { return false; }
  void CloseServiceManager() override {}
  bool CreateKernelService(const std::string&, const std::string&) override { return false; }
  bool StartService(const std::string&) override { return false; }
  bool StopService(const std::string&) override { return false; }
  bool DeleteService(const std::string&) override { return false; }

  bool RegistrySetDword(const std::string& key, const std::string& name,
                        uint32_t value) override {
    registry_[key][name] = value;
    return true;
  }

  bool DisplayEscape(int32_t, const void*, int32_t, void*, int32_t) override { return false; }
  bool HasDisplayDriverEscape() override { return false; }

  void ShowMessageBox(void*, const std::string& text, const std::string& title,
                      MessageIcon) override {
    message_boxes_.push_back(title + ": " + text);
  }

  std::string SystemErrorText(uint32_t code) override {
    switch (code) {
      case 2: return "The system cannot find the file specified.";
      case 5: return "Access is denied.";
      case 50: return "The request is not supported.";
      default: return "System error " + std::to_string(code) + ".";
    }
  }

  PortIo* Ports() override { return nullptr; }

  // The direct back end is this system's default; another named back end
  // (the simulator, a driver protocol) turns it off.
  std::string LinuxPciRoot() override {
    const char* backend = std::getenv("VRXVBIOS_BACKEND");
    if (backend == nullptr || *backend == '\0' || std::strcmp(backend, "linux") == 0)
      return "/sys/bus/pci/devices";
    return {};
  }

  // The adapter bring-up will reach, named by its PCI address.
  std::unique_ptr<AdapterClaim> LockAdapter(bool& busy) override {
    busy = false;
    const std::string root = LinuxPciRoot();
    if (root.empty()) return nullptr;
    const std::string device = FindDisplayDevice(root);
    if (device.empty()) return nullptr;
    return ClaimAdapter("pci-" + device.substr(device.rfind('/') + 1), busy);
  }

 private:
  static constexpr uint32_t kFileNotFound = 2;
  const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  std::map<std::string, std::map<std::string, uint32_t>> registry_;
  std::vector<std::string> message_boxes_;
};

}  // namespace

std::unique_ptr<Platform> CreateSystemPlatform() { return std::make_unique<PortablePlatform>(); }

}  // namespace vrx
