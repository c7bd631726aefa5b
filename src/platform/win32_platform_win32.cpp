// The Win32 platform: what the shipped DLL uses on a real Windows system.
#include <windows.h>
// The platform interface has its own StartService; call the ANSI entry
// point by its real name instead of through the header's macro.
#undef StartService

#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>

#include "platform/portable_platform.h"
#include "platform/stdio_file.h"
#include "platform/win32_ports.h"

namespace vrx {
namespace {

// Memory that the access driver mapped into this process: plain volatile
// loads and stores at the address the driver returned.
class MappedWindow : public MemoryWindow {
 public:
  // The window only borrows the mapping: destroying it unmaps nothing, so the mapping must outlive
  // it.
  MappedWindow(uintptr_t base, uint32_t size) : base_(base), size_(size) {}
  uint32_t Size() const override { return size_; }
  // A read that does not fit wholly inside the window yields all ones, and such a write is
  // dropped, so a bad offset never touches memory outside the mapping.
  uint8_t Read8(uint32_t o) override { return Inside(o, 1) ? *At<uint8_t>(o) : 0xFF; }
  uint16_t Read16(uint32_t o) override { return Inside(o, 2) ? *At<uint16_t>(o) : 0xFFFF; }
  uint32_t Read32(uint32_t o) override { return Inside(o, 4) ? *At<uint32_t>(o) : 0xFFFFFFFFu; }
  void Write8(uint32_t o, uint8_t v) override { if (Inside(o, 1)) *At<uint8_t>(o) = v; }
  void Write16(uint32_t o, uint16_t v) override { if (Inside(o, 2)) *At<uint16_t>(o) = v; }
  void Write32(uint32_t o, uint32_t v) override { if (Inside(o, 4)) *At<uint32_t>(o) = v; }

 private:
  // Subtracting instead of adding avoids wraparound: for o = 0xFFFFFFFE and n = 4, o + n would
  // wrap to 2 and pass. With size_ 0x10000, offset 0xFFFC admits a 4-byte access and 0xFFFD does
  // not, as only 3 bytes remain.
  bool Inside(uint32_t o, uint32_t n) const { return o <= size_ && n <= size_ - o; }
  // Volatile keeps the compiler from dropping or merging accesses, which matters when repeated
  // reads of one address may differ.
  template <typename T>
  volatile T* At(uint32_t o) const { return reinterpret_cast<volatile T*>(base_ + o); }
  uintptr_t base_;
  uint32_t size_;
};

// Owns the device handle and closes it on destruction. Windows handed out by Memory do not hold
// the handle, so they do not keep the channel open.
class DeviceChannel : public DriverChannel {
 public:
  explicit DeviceChannel(HANDLE h) : h_(h) {}
  ~DeviceChannel() override { CloseHandle(h_); }
  bool Control(uint32_t code, const void* in, uint32_t in_size, void* out, uint32_t out_size,
               uint32_t* returned) override {
    DWORD got = 0;
    // The const_cast only satisfies the API's signature. With no OVERLAPPED structure the call
    // needs a place for the byte count, hence the local `got` even when the caller passes no
    // `returned`.
    const BOOL ok = DeviceIoControl(h_, code, const_cast<void*>(in), in_size, out, out_size,
                                    &got, nullptr);
    if (returned) *returned = got;
    // Read straight after the request, before another system call can replace the thread's error
    // code; success resets it to 0.
    last_error_ = ok ? 0 : GetLastError();
    return ok != FALSE;
  }
  // The address is already one in this process, so nothing is mapped here; 0 stands for no mapping
  // and gives null.
  std::unique_ptr<MemoryWindow> Memory(uint64_t address, uint32_t length) override {
    if (address == 0) return nullptr;
    return std::make_unique<MappedWindow>(static_cast<uintptr_t>(address), length);
  }
  uint32_t LastError() const override { return last_error_; }

 private:
  HANDLE h_;
  uint32_t last_error_ = 0;
};

// The service calls share scm_: OpenServiceManager must succeed before them, and without it they
// return false. The other calls keep no state between them.
class Win32Platform : public Platform {
 public:
  ~Win32Platform() override { CloseServiceManager(); }

  // Wraps after about 49.7 days; an unsigned 32-bit difference of two readings stays right across
  // one wrap.
  uint32_t NowMs() override { return GetTickCount(); }
  void SleepMs(uint32_t ms) override { Sleep(ms); }
  std::tm LocalTime() override {
    SYSTEMTIME st;
    GetLocalTime(&st);
    std::tm t{};
    // std::tm counts years from 1900 and months from 0, so December 2024 becomes 124 and 11.
    // Fields not set here stay zero.
    t.tm_year = st.wYear - 1900;
    t.tm_mon = st.wMonth - 1;
    t.tm_mday = st.wDay;
    t.tm_hour = st.wHour;
    t.tm_min = st.wMinute;
    t.tm_sec = st.wSecond;
    t.tm_wday = st.wDayOfWeek;
    return t;
  }

  bool ModulePath(std::string& path) override {
    char buffer[261];
    const DWORD n = GetModuleFileNameA(nullptr, buffer, sizeof buffer);
    // A truncated path is reported as the full buffer size, so n = 261 is refused and 260
    // characters is the longest path accepted.
    if (n == 0 || n >= sizeof buffer) return false;
    path.assign(buffer, n);
    return true;
  }
  std::string ShortPath(const std::string& path) override {
    char buffer[MAX_PATH];
    const DWORD n = GetShortPathNameA(path.c_str(), buffer, sizeof buffer);
    // Zero means failure, for instance a path that does not exist; a value at or above the buffer
    // size means it did not fit. Both fall back to the path as given.
    if (n == 0 || n >= sizeof buffer) return path;
    return std::string(buffer, n);
  }
  uint32_t SystemVersion() override {
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#endif
    return GetVersion();
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
  }

  std::unique_ptr<File> OpenFile(const std::string& path, FileMode mode) override {
    return OpenStdioFile(path, mode);
  }

  std::unique_ptr<DriverChannel> OpenDevice(const std::string& path, const DeviceOpen& how,
                                            uint32_t& error) override {
    // A share mode of 0 makes any further open of the device fail while this handle lives.
    const DWORD share = how.share_read_write ? FILE_SHARE_READ | FILE_SHARE_WRITE : 0;
    const DWORD disposition = how.create_always ? CREATE_ALWAYS : OPEN_EXISTING;
    const DWORD flags = how.delete_on_close ? FILE_FLAG_DELETE_ON_CLOSE : FILE_ATTRIBUTE_NORMAL;
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, share, nullptr,
                           disposition, flags, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      // Taken before anything else can overwrite the thread's error code.
      error = GetLastError();
      return nullptr;
    }
    error = 0;
    return std::make_unique<DeviceChannel>(h);
  }

  bool OpenServiceManager() override {
    // Drops a handle left from an earlier open, so that repeated opens do not leak one.
    CloseServiceManager();
    scm_ = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    return scm_ != nullptr;
  }
  void CloseServiceManager() override {
    if (scm_) CloseServiceHandle(scm_);
    // Clearing the handle makes a second close harmless and turns later service calls into plain
    // failures.
    scm_ = nullptr;
  }
  bool CreateKernelService(const std::string& name, const std::string& binary_path) override {
    if (!scm_) return false;
    // Only registers the driver, to be started on demand. A name that is already registered makes
    // this fail, and the caller gets false.
    SC_HANDLE s = CreateServiceA(scm_, name.c_str(), name.c_str(), SERVICE_ALL_ACCESS,
                                 SERVICE_KERNEL_DRIVER, SERVICE_DEMAND_START,
                                 SERVICE_ERROR_NORMAL, binary_path.c_str(), nullptr, nullptr,
                                 nullptr, nullptr, nullptr);
    if (!s) return false;
    // Closing the handle leaves the service registered; the later steps open it again by name.
    CloseServiceHandle(s);
    return true;
  }
  bool StartService(const std::string& name) override {
    // Also false when the service is already running, since the system reports that as an error.
    return WithService(name, [](SC_HANDLE s) { return ::StartServiceA(s, 0, nullptr) != FALSE; });
  }
  bool StopService(const std::string& name) override {
    return WithService(name, [](SC_HANDLE s) {
      SERVICE_STATUS status;
      // True means that the stop request was accepted; the status it returns is not examined.
      return ControlService(s, SERVICE_CONTROL_STOP, &status) != FALSE;
    });
  }
  bool DeleteService(const std::string& name) override {
    // The leading :: selects the system function instead of this member. The system only marks the
    // service for deletion; it goes once it has stopped and its open handles are closed.
    return WithService(name, [](SC_HANDLE s) { return ::DeleteService(s) != FALSE; });
  }

  bool RegistrySetDword(const std::string& key, const std::string& name,
                        uint32_t value) override {
    HKEY hk = nullptr;
    DWORD disposition = 0;
    // Opens the key when it exists and creates it otherwise; `disposition` tells which, and is not
    // used.
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_ALL_ACCESS, nullptr, &hk, &disposition) != ERROR_SUCCESS)
      return false;
    const DWORD data = value;
    const LONG rc = RegSetValueExA(hk, name.c_str(), 0, REG_DWORD,
                                   reinterpret_cast<const BYTE*>(&data), sizeof data);
    RegCloseKey(hk);
    return rc == ERROR_SUCCESS;
  }

  bool DisplayEscape(int32_t code, const void* in, int32_t in_size, void* out,
                     int32_t out_size) override {
    HDC dc = GetDC(nullptr);
    if (!dc) return false;
    const int rc = ExtEscape(dc, code, in_size, static_cast<LPCSTR>(in), out_size,
                             static_cast<LPSTR>(out));
    ReleaseDC(nullptr, dc);
    // ExtEscape returns 0 for an escape the driver does not implement and a negative value for an
    // error; both count as failure.
    return rc > 0;
  }

  void ShowMessageBox(void* owner, const std::string& text, const std::string& title,
                      MessageIcon) override {
    MessageBoxA(static_cast<HWND>(owner), text.c_str(), title.c_str(),
                MB_OK | MB_ICONINFORMATION);
  }

  std::string SystemErrorText(uint32_t code) override {
    char* buffer = nullptr;
    // With ALLOCATE_BUFFER the system allocates the text and stores its address through the
    // pointer argument, hence the cast of &buffer; LocalFree releases it below. IGNORE_INSERTS
    // keeps placeholders such as %1 as text, as no arguments are passed. A code without a text
    // gives an empty string.
    const DWORD n = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US),
        reinterpret_cast<LPSTR>(&buffer), 0, nullptr);
    std::string text = n && buffer ? std::string(buffer, n) : std::string();
    if (buffer) LocalFree(buffer);
    return text;
  }

  PortIo* Ports() override { return X86Ports(); }

  // The access driver reaches the system's adapter, whichever it is, so one
  // claim covers it.
  std::unique_ptr<AdapterClaim> LockAdapter(bool& busy) override {
    return ClaimAdapter("adapter", busy);
  }

 private:
  // Opens the named service for one operation and closes it again, whatever `fn` returns. False
  // covers three cases alike: no open manager, a service that cannot be opened, and a failed
  // operation.
  template <typename Fn>
  bool WithService(const std::string& name, Fn fn) {
    if (!scm_) return false;
    SC_HANDLE s = OpenServiceA(scm_, name.c_str(), SERVICE_ALL_ACCESS);
    if (!s) return false;
    const bool ok = fn(s);
    CloseServiceHandle(s);
    return ok;
  }

  SC_HANDLE scm_ = nullptr;
};

}  // namespace

std::unique_ptr<Platform> CreateSystemPlatform() { return std::make_unique<Win32Platform>(); }

}  // namespace vrx
