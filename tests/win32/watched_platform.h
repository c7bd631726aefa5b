// A Platform that passes every call to another one and writes down what the
// service manager and the file system answered. The display-driver escape
// can be sent to a third platform, so that a simulated adapter can be
// combined with the real system's display driver.
#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"
#include "win32/win32_helpers.h"

namespace vrx::test {

class WatchedPlatform : public Platform {
 public:
  explicit WatchedPlatform(Platform& base, Platform* escape = nullptr)
      : base_(base), escape_(escape ? *escape : base) {}

  // "create NAME ok", "start NAME failed", ...: each call with its answer.
  std::vector<std::string> service_calls;
  // The service as the system described it right after each creation.
  std::vector<std::optional<ServiceFacts>> created;
  std::vector<std::string> opened_files;
  std::vector<std::string> opened_devices;

  uint32_t NowMs() override { return base_.NowMs(); }
  void SleepMs(uint32_t ms) override { base_.SleepMs(ms); }
  std::tm LocalTime() override { return base_.LocalTime(); }
  bool ModulePath(std::string& path) override { return base_.ModulePath(path); }
  std::string ShortPath(const std::string& path) override { return base_.ShortPath(path); }
  uint32_t SystemVersion() override { return base_.SystemVersion(); }
  std::unique_ptr<File> OpenFile(const std::string& path, FileMode mode) override {
    opened_files.push_back(path);
    return base_.OpenFile(path, mode);
  }
  std::unique_ptr<DriverChannel> OpenDevice(const std::string& path, const DeviceOpen& how,
                                            uint32_t& error) override {
    auto device = base_.OpenDevice(path, how, error);
    opened_devices.push_back(path + (device ? " ok" : " failed"));
    return device;
  }
  bool OpenServiceManager() override { return Log("open", "", base_.OpenServiceManager()); }
  void CloseServiceManager() override {
    service_calls.push_back("close");
    base_.CloseServiceManager();
  }
  bool CreateKernelService(const std::string& name, const std::string& binary) override {
    const bool ok = Log("create", name, base_.CreateKernelService(name, binary));
    created.push_back(QueryServiceFacts(name.c_str()));
    return ok;
  }
  bool StartService(const std::string& name) override {
    return Log("start", name, base_.StartService(name));
  }
  bool StopService(const std::string& name) override {
    return Log("stop", name, base_.StopService(name));
  }
  bool DeleteService(const std::string& name) override {
    return Log("delete", name, base_.DeleteService(name));
  }
  bool RegistrySetDword(const std::string& key, const std::string& name,
                        uint32_t value) override {
    return base_.RegistrySetDword(key, name, value);
  }
  bool DisplayEscape(int32_t code, const void* in, int32_t in_size, void* out,
                     int32_t out_size) override {
    return escape_.DisplayEscape(code, in, in_size, out, out_size);
  }
  void ShowMessageBox(void* owner, const std::string& text, const std::string& title,
                      MessageIcon icon) override {
    base_.ShowMessageBox(owner, text, title, icon);
  }
  std::string SystemErrorText(uint32_t code) override { return base_.SystemErrorText(code); }
  PortIo* Ports() override { return base_.Ports(); }
  void CallFinished() override { base_.CallFinished(); }

 private:
  bool Log(const char* call, const std::string& name, bool ok) {
    std::string entry = call;
    if (!name.empty()) entry += " " + name;
    service_calls.push_back(entry + (ok ? " ok" : " failed"));
    return ok;
  }

  Platform& base_;
  Platform& escape_;
};

}  // namespace vrx::test
