// A platform on which no hardware can be reached: every device, service,
// registry, escape and port call fails, the clock stands still and files go
// through the C library. Programs run the library's file operations on it
// when no adapter is there; the fuzz targets build their platforms on it.
#pragma once

#include <memory>
#include <string>

#include "platform/platform.h"
#include "platform/stdio_file.h"

namespace vrx {

class NoHardwarePlatform : public Platform {
 public:
  uint32_t NowMs() override { return 0; }
  void SleepMs(uint32_t) override {}
  std::tm LocalTime() override { return {}; }
  bool ModulePath(std::string&) override { return false; }
  std::string ShortPath(const std::string& path) override { return path; }
  uint32_t SystemVersion() override { return 0; }
  std::unique_ptr<File> OpenFile(const std::string& path, FileMode mode) override {
    return OpenStdioFile(path, mode);
  }
  std::unique_ptr<DriverChannel> OpenDevice(const std::string&, const DeviceOpen&,
                                            uint32_t& error) override {
    error = 2;  // the system's "file not found"
    return nullptr;
  }
  bool OpenServiceManager() override { return false; }
  void CloseServiceManager() override {}
  bool CreateKernelService(const std::string&, const std::string&) override { return false; }
  bool StartService(const std::string&) override { return false; }
  bool StopService(const std::string&) override { return false; }
  bool DeleteService(const std::string&) override { return false; }
  bool RegistrySetDword(const std::string&, const std::string&, uint32_t) override {
    return false;
  }
  bool DisplayEscape(int32_t, const void*, int32_t, void*, int32_t) override { return false; }
  bool HasDisplayDriverEscape() override { return false; }
  void ShowMessageBox(void*, const std::string&, const std::string&, MessageIcon) override {}
  std::string SystemErrorText(uint32_t) override { return {}; }
  PortIo* Ports() override { return nullptr; }
};

}  // namespace vrx
