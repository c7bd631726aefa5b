// The Platform a simulated run uses: the access drivers, the service
// manager, the display driver, the ports and (with a virtual clock) time
// are the simulator's; files, registry, message box and error texts are the
// base platform's.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "sim/adapter.h"
#include "sim/board_file.h"

namespace vrx::sim {

class SimPlatform : public Platform {
 public:
  static constexpr int32_t kEscapeCode = 0x7306;
  static constexpr uint32_t kEscapeKeyPathRequest = 0x110004;
  static constexpr const char* kDisplayKeyPath = "System\\CurrentControlSet\\Services\\Kqz2\\Device0";

  // `adapter` must be owned by a shared_ptr (its windows keep it alive).
  SimPlatform(Platform& base, BoardConfig board, std::shared_ptr<Adapter> adapter);

  Adapter& adapter() { return *adapter_; }
  const BoardConfig& board() const { return board_; }
  // "open", "close", "create NAME BINARY", "start NAME", "stop NAME", "delete NAME".
  const std::vector<std::string>& service_log() const { return service_log_; }
  const std::vector<std::string>& device_opens() const { return device_opens_; }

  uint32_t NowMs() override;
  void SleepMs(uint32_t ms) override;
  std::tm LocalTime() override { return base_.LocalTime(); }
  bool ModulePath(std::string& path) override { return base_.ModulePath(path); }
  std::string ShortPath(const std::string& path) override { return base_.ShortPath(path); }
  uint32_t SystemVersion() override;
  std::unique_ptr<File> OpenFile(const std::string& path, FileMode mode) override {
    return base_.OpenFile(path, mode);
  }
  std::unique_ptr<DriverChannel> OpenDevice(const std::string& path, const DeviceOpen& how,
                                            uint32_t& error) override;
  bool OpenServiceManager() override;
  void CloseServiceManager() override;
  bool CreateKernelService(const std::string& name, const std::string& binary_path) override;
  bool StartService(const std::string& name) override;
  bool StopService(const std::string& name) override;
  bool DeleteService(const std::string& name) override;
  bool RegistrySetDword(const std::string& key, const std::string& name,
                        uint32_t value) override {
    return base_.RegistrySetDword(key, name, value);
  }
  bool DisplayEscape(int32_t code, const void* in, int32_t in_size, void* out,
                     int32_t out_size) override;
  void ShowMessageBox(void* owner, const std::string& text, const std::string& title,
                      MessageIcon icon) override {
    base_.ShowMessageBox(owner, text, title, icon);
  }
  std::string SystemErrorText(uint32_t code) override { return base_.SystemErrorText(code); }
  PortIo* Ports() override;
  std::unique_ptr<AdapterClaim> LockAdapter(bool& busy) override;
  void CallFinished() override;

 private:
  void PersistRom();

  Platform& base_;
  BoardConfig board_;
  std::shared_ptr<Adapter> adapter_;
  std::vector<uint8_t> persisted_;  // the ROM as the file last held it
  std::vector<std::string> service_log_;
  std::vector<std::string> device_opens_;
};

}  // namespace vrx::sim
