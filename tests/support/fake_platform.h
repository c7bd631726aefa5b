// A Platform for unit tests: a virtual clock, devices made by factories the
// test registers, a service manager and a registry that only record, a
// display-driver escape answered from a settable path, recorded message
// boxes. Files are real (the test's own temporary files), with fault hooks.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace vrx::test {

class FakePlatform : public Platform {
 public:
  // --- clock ---------------------------------------------------------------
  uint32_t now_ms = 0;           // what NowMs returns next
  uint32_t auto_advance_ms = 0;  // added after every NowMs read (lets polling loops end)
  std::tm local_time{};          // what LocalTime returns

  // --- program and system --------------------------------------------------
  std::string module_path = "C:\\VRX\\HOST.EXE";
  bool module_path_fails = false;
  // ShortPath answers from here; paths not listed come back unchanged.
  std::map<std::string, std::string> short_paths;
  uint32_t system_version = 0x00000A00;  // top bit clear: NT family

  // --- files (real filesystem, binary) --------------------------------------
  std::vector<std::string> fail_open_paths;  // OpenFile on these returns null
  // Once this many bytes were written to one file, further writes are short.
  std::optional<std::size_t> fail_writes_after;
  std::vector<std::string> opened_files;     // every path OpenFile was asked for
  // Reads of these files end after that many bytes, as if the file ended
  // there (the File interface has no other way to say a read stopped short).
  std::map<std::string, std::size_t> short_read_paths;

  // --- devices -------------------------------------------------------------
  using DeviceFactory = std::function<std::unique_ptr<DriverChannel>()>;
  void AddDevice(const std::string& path, DeviceFactory factory);
  uint32_t unknown_device_error = 2;  // error for paths with no factory
  struct DeviceOpenRecord {
    std::string path;
    DeviceOpen how;
  };
  std::vector<DeviceOpenRecord> device_opens;

  // --- service manager -------------------------------------------------------
  // Entries: "open", "create NAME BINARY", "start NAME", "stop NAME",
  // "delete NAME", "close". Failed calls are logged too.
  std::vector<std::string> service_log;
  bool fail_open_manager = false;
  bool fail_create = false;
  bool fail_start = false;
  bool fail_stop = false;
  bool fail_delete = false;

  // --- registry (HKEY_LOCAL_MACHINE) ----------------------------------------
  std::map<std::string, std::map<std::string, uint32_t>> registry;
  bool registry_fails = false;

  // --- display-driver escape -------------------------------------------------
  // The key path the display driver answers with; nullopt makes the escape fail.
  std::optional<std::string> escape_path;
  // False: a system with no display driver to send the escape to at all.
  bool has_display_driver = true;
  struct EscapeRecord {
    int32_t code = 0;
    std::vector<uint8_t> input;
    int32_t out_size = 0;
    uint32_t out_first_word = 0;  // output word 0 as the library set it
  };
  std::vector<EscapeRecord> escapes;

  // --- message boxes -----------------------------------------------------------
  struct MessageBoxRecord {
    std::string text;
    std::string title;
  };
  std::vector<MessageBoxRecord> message_boxes;

  // --- ports and the end of a call -----------------------------------------------
  PortIo* ports = nullptr;
  int calls_finished = 0;

  // Platform
  uint32_t NowMs() override;
  void SleepMs(uint32_t ms) override;
  std::tm LocalTime() override;
  bool ModulePath(std::string& path) override;
  std::string ShortPath(const std::string& path) override;
  uint32_t SystemVersion() override;
  std::unique_ptr<File> OpenFile(const std::string& path, FileMode mode) override;
  std::unique_ptr<DriverChannel> OpenDevice(const std::string& path, const DeviceOpen& how,
                                            uint32_t& error) override;
  bool OpenServiceManager() override;
  void CloseServiceManager() override;
  bool CreateKernelService(const std::string& name, const std::string& binary_path) override;
  bool StartService(const std::string& name) override;
  bool StopService(const std::string& name) override;
  bool DeleteService(const std::string& name) override;
  bool RegistrySetDword(const std::string& key, const std::string& name,
                        uint32_t value) override;
  bool DisplayEscape(int32_t code, const void* in, int32_t in_size, void* out,
                     int32_t out_size) override;
  bool HasDisplayDriverEscape() override { return has_display_driver; }
  void ShowMessageBox(void* owner, const std::string& text, const std::string& title,
                      MessageIcon icon) override;
  std::string SystemErrorText(uint32_t code) override;
  PortIo* Ports() override;
  void CallFinished() override;

 private:
  std::map<std::string, DeviceFactory> devices_;
};

}  // namespace vrx::test
