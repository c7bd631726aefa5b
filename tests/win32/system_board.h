// A simulated adapter on top of the real system: its access driver, service
// manager and display driver are the simulator's, while files, the registry
// and the program's path are Windows' own. The board file and VRXVBIOS.CFG
// live in a fresh directory under the system's temporary folder.
#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "core/context.h"
#include "platform/portable_platform.h"
#include "platform/sim_hook.h"
#include "support/sim_fixture.h"
#include "win32/win32_helpers.h"

namespace vrx::test {

class SystemBoard {
 public:
  // `board` holds the board-file lines; `config_in_home` also writes the
  // sample VRXVBIOS.CFG there and points VRXVBIOS_HOME at the directory.
  SystemBoard(const std::string& board, bool config_in_home) {
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    dir_ = std::string(temp) + "vrx-win32-" + std::to_string(GetCurrentProcessId());
    std::filesystem::create_directories(dir_);
    Write(dir_ + "\\test.board", board + "\nclock virtual\npersist 0\n");
    if (config_in_home) {
      Write(dir_ + "\\VRXVBIOS.CFG", SampleConfigText());
      _putenv_s("VRXVBIOS_HOME", dir_.c_str());
    } else {
      _putenv_s("VRXVBIOS_HOME", "");
    }
    system_ = CreateSystemPlatform();
    simulated_ = CreateSimulatedPlatform(*system_, dir_ + "\\test.board", error_);
  }
  ~SystemBoard() {
    _putenv_s("VRXVBIOS_HOME", "");
    simulated_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  SystemBoard(const SystemBoard&) = delete;
  SystemBoard& operator=(const SystemBoard&) = delete;

  bool ok() const { return simulated_ != nullptr; }
  const std::string& error() const { return error_; }
  Platform& system() { return *system_; }
  Platform& simulated() { return *simulated_; }
  const std::string& dir() const { return dir_; }

 private:
  static void Write(const std::string& path, const std::string& text) {
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
      std::fwrite(text.data(), 1, text.size(), f);
      std::fclose(f);
    }
  }

  std::string dir_;
  std::string error_;
  std::unique_ptr<Platform> system_;
  std::unique_ptr<Platform> simulated_;
};

inline std::string SerialBoard(const char* os, int fast_write) {
  return std::string("vendor_id 0x1E5A\ndevice_id 0x7A10\nrom_type 11\nflash st-m25p10\n") +
         "timing none\nos " + os + "\nfast_write " + std::to_string(fast_write) + "\n";
}

}  // namespace vrx::test
