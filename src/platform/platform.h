// The operating-system seam: clock, module path, files, device drivers, the
// service manager, the registry, the display-driver escape, the message box.
// Implementations: Win32 (the shipped DLL), portable (Linux), the test fake,
// and the simulator's platform, which wraps another one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>

#include "platform/adapter_claim.h"
#include "seams/backend.h"
#include "seams/seams.h"

namespace vrx {

class RefusalLog;  // hw/refusal_log.h

class File {
 public:
  virtual ~File() = default;
  // Both return the number of bytes transferred; fewer than asked on a short
  // read (end of file) or a failed write.
  virtual std::size_t Read(void* buffer, std::size_t length) = 0;
  virtual std::size_t Write(const void* buffer, std::size_t length) = 0;
  // Flushes and closes; false when buffered data could not be written.
  virtual bool Close() = 0;
  // Closes and removes the file: what a failed write leaves is not a file
  // anyone should mistake for a whole one. False when it could not be removed.
  virtual bool Discard() = 0;
};

enum class FileMode { kRead, kWrite };  // binary "rb" / "wb"

// How a device is opened (CreateFileA's flags, reduced to what is used).
struct DeviceOpen {
  bool share_read_write = false;   // 9x: shared; NT: no sharing
  bool create_always = false;      // NT: create-always disposition
  bool delete_on_close = false;    // 9x: delete-on-close flag
};

// Message box icon (only the information icon is used).
enum class MessageIcon { kInformation };

class Platform {
 public:
  virtual ~Platform() = default;

  // Process clock in milliseconds (wraps like a 32-bit tick count).
  virtual uint32_t NowMs() = 0;
  // Lets time pass: a real platform sleeps, the fake advances its clock.
  virtual void SleepMs(uint32_t ms) = 0;
  // Current local date and time.
  virtual std::tm LocalTime() = 0;

  // Full path of the running program; false when it cannot be read.
  virtual bool ModulePath(std::string& path) = 0;
  // Short (8.3) form of a directory path; the path itself where there is none.
  virtual std::string ShortPath(const std::string& path) = 0;
  // The system version word: top bit set means the 9x family.
  virtual uint32_t SystemVersion() = 0;

  virtual std::unique_ptr<File> OpenFile(const std::string& path, FileMode mode) = 0;

  // Opens an access driver's device by path. On failure returns null and
  // sets `error` to the system error code (50: request not supported).
  virtual std::unique_ptr<DriverChannel> OpenDevice(const std::string& path,
                                                    const DeviceOpen& how,
                                                    uint32_t& error) = 0;

  // Service Control Manager, reduced to the calls driver bring-up makes.
  virtual bool OpenServiceManager() = 0;
  virtual void CloseServiceManager() = 0;
  virtual bool CreateKernelService(const std::string& name, const std::string& binary_path) = 0;
  virtual bool StartService(const std::string& name) = 0;
  virtual bool StopService(const std::string& name) = 0;
  virtual bool DeleteService(const std::string& name) = 0;

  // Creates (or opens) a key under HKEY_LOCAL_MACHINE and sets a 32-bit value.
  virtual bool RegistrySetDword(const std::string& key, const std::string& name,
                                uint32_t value) = 0;

  // Gets a device context for the whole screen, sends a driver escape,
  // releases the context. False when the escape fails.
  virtual bool DisplayEscape(int32_t code, const void* in, int32_t in_size, void* out,
                             int32_t out_size) = 0;
  // False on a system that has no display driver to send the escape to (and
  // so no fast-write switch anywhere): not a failure of the escape.
  virtual bool HasDisplayDriverEscape() { return true; }

  virtual void ShowMessageBox(void* owner, const std::string& text, const std::string& title,
                              MessageIcon icon) = 0;

  // The system's text for an error code, in US English.
  virtual std::string SystemErrorText(uint32_t code) = 0;

  // x86 port I/O for the 9x back end; null where the platform has none.
  virtual PortIo* Ports() = 0;

  // Directory of the system's PCI device folders (one folder per device,
  // named by its address, holding `class`, `config` and `resourceN`) when
  // the adapter is reached directly through them instead of an access
  // driver. Empty: not available here, bring-up uses the access drivers.
  virtual std::string LinuxPciRoot() { return {}; }

  // Claims the adapter this platform reaches for one call, against other
  // programs (see ClaimAdapter). Null with `busy` clear: nothing to claim.
  virtual std::unique_ptr<AdapterClaim> LockAdapter(bool& busy) {
    busy = false;
    return nullptr;
  }

  // Called by the entry point at the end of every call (the simulator
  // writes its ROM file back here). Real platforms do nothing.
  virtual void CallFinished() {}

  // The entry point says when a call begins (with its operation number) and
  // when it has ended. A text returned at the end replaces the call's reply,
  // and the call fails with status 2: a replay that left its recording says
  // so there. Real platforms do nothing.
  virtual void CallStarted(int32_t operation) { (void)operation; }
  virtual std::string CallEnded() { return {}; }

  // A back end that reaches the adapter without an access driver, as
  // bring-up opened it: a recording platform passes it through its tape.
  virtual std::unique_ptr<Backend> DirectBackend(std::unique_ptr<Backend> opened,
                                                 RefusalLog& refusals) {
    (void)refusals;
    return opened;
  }
  // The direct back end a replay answers for, in place of one bring-up
  // would open; null on every other platform.
  virtual std::unique_ptr<Backend> ReplayedDirectBackend(RefusalLog& refusals) {
    (void)refusals;
    return nullptr;
  }
};

}  // namespace vrx
