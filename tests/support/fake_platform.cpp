/*
 * Serves platform calls from public fields that the test sets beforehand, and records many of the
 * calls for it to check afterwards. Where a call is both recorded and able to fail on request, the
 * record is generally made first, so failed attempts show up too. Files are the exception to the
 * pretence: OpenFile opens a real one and wraps it in BudgetedFile, which cuts transfers short.
 * Time moves only when NowMs, SleepMs or the test changes now_ms.
 */
#include "support/fake_platform.h"

#include <algorithm>
#include <cstring>

#include "platform/stdio_file.h"

namespace vrx::test {
namespace {

// A real binary file whose reads and writes can be cut short after a
// byte budget.
class BudgetedFile : public File {
 public:
  BudgetedFile(std::unique_ptr<File> file, std::optional<std::size_t> write_budget,
               std::optional<std::size_t> read_budget)
      : file_(std::move(file)), write_budget_(write_budget), read_budget_(read_budget) {}

  std::size_t Read(void* buffer, std::size_t length) override {
    // The budget is charged with what the wrapped file really transferred, not with what was asked
    // for, so a short transfer uses up only its own bytes.
    const std::size_t done = file_->Read(buffer, Allowed(length, read_budget_, read_));
    read_ += done;
    return done;
  }

  std::size_t Write(const void* buffer, std::size_t length) override {
    const std::size_t done = file_->Write(buffer, Allowed(length, write_budget_, written_));
    written_ += done;
    return done;
  }

  bool Close() override { return file_->Close(); }
  bool Discard() override { return file_->Discard(); }

 private:
  static std::size_t Allowed(std::size_t length, const std::optional<std::size_t>& budget,
                             std::size_t used) {
    // No budget means no limit. The inner min keeps the unsigned subtraction from wrapping below
    // zero. With a budget of 100 and 90 used, a request for 20 is cut to 10 and the next one to 0.
    return budget ? std::min(length, *budget - std::min(*budget, used)) : length;
  }

  std::unique_ptr<File> file_;
  std::optional<std::size_t> write_budget_;
  std::size_t written_ = 0;
  std::optional<std::size_t> read_budget_;
  std::size_t read_ = 0;
};

}  // namespace

void FakePlatform::AddDevice(const std::string& path, DeviceFactory factory) {
  // Registering a path again replaces its earlier factory.
  devices_[path] = std::move(factory);
}

uint32_t FakePlatform::NowMs() {
  // The old time is returned before the clock moves: from 0 with auto_advance_ms at 10, successive
  // calls give 0, 10, 20. At 0 the clock stands still, and a loop that polls NowMs without
  // sleeping would not reach its timeout.
  const uint32_t now = now_ms;
  now_ms += auto_advance_ms;
  return now;
}

void FakePlatform::SleepMs(uint32_t ms) { now_ms += ms; }

std::tm FakePlatform::LocalTime() { return local_time; }

bool FakePlatform::ModulePath(std::string& path) {
  if (module_path_fails) return false;
  path = module_path;
  return true;
}

std::string FakePlatform::ShortPath(const std::string& path) {
  auto it = short_paths.find(path);
  return it == short_paths.end() ? path : it->second;
}

uint32_t FakePlatform::SystemVersion() { return system_version; }

std::unique_ptr<File> FakePlatform::OpenFile(const std::string& path, FileMode mode) {
  // Recorded ahead of the failure checks, so a path that could not be opened is listed as well.
  opened_files.push_back(path);
  if (std::find(fail_open_paths.begin(), fail_open_paths.end(), path) != fail_open_paths.end()) {
    return nullptr;
  }
  std::unique_ptr<File> file = OpenStdioFile(path, mode);
  if (file == nullptr) return nullptr;
  std::optional<std::size_t> read_budget;
  // A read limit applies only to files opened with kRead; a path listed in short_read_paths but
  // opened in another mode is not limited.
  if (auto it = short_read_paths.find(path); mode == FileMode::kRead && it != short_read_paths.end())
    read_budget = it->second;
  // Each open gets a new wrapper with its counters at 0, so the budgets hold per opening, not per
  // path or for all files together.
  return std::make_unique<BudgetedFile>(
      std::move(file), mode == FileMode::kWrite ? fail_writes_after : std::optional<std::size_t>{},
      read_budget);
}

std::unique_ptr<DriverChannel> FakePlatform::OpenDevice(const std::string& path,
                                                        const DeviceOpen& how,
                                                        uint32_t& error) {
  device_opens.push_back({path, how});
  auto it = devices_.find(path);
  std::unique_ptr<DriverChannel> channel;
  // A factory may return null to act as a device that fails to open; the caller then gets the same
  // error as for an unknown path. On success `error` is left untouched.
  if (it != devices_.end()) channel = it->second();
  if (channel == nullptr) error = unknown_device_error;
  return channel;
}

bool FakePlatform::OpenServiceManager() {
  service_log.push_back("open");
  return !fail_open_manager;
}

void FakePlatform::CloseServiceManager() { service_log.push_back("close"); }

bool FakePlatform::CreateKernelService(const std::string& name, const std::string& binary_path) {
  service_log.push_back("create " + name + " " + binary_path);
  return !fail_create;
}

bool FakePlatform::StartService(const std::string& name) {
  service_log.push_back("start " + name);
  return !fail_start;
}

bool FakePlatform::StopService(const std::string& name) {
  service_log.push_back("stop " + name);
  return !fail_stop;
}

bool FakePlatform::DeleteService(const std::string& name) {
  service_log.push_back("delete " + name);
  return !fail_delete;
}

bool FakePlatform::RegistrySetDword(const std::string& key, const std::string& name,
                                    uint32_t value) {
  // A failing call leaves no trace: the map keeps its contents, and the attempt is not recorded.
  if (registry_fails) return false;
  registry[key][name] = value;
  return true;
}

bool FakePlatform::DisplayEscape(int32_t code, const void* in, int32_t in_size, void* out,
                                 int32_t out_size) {
  EscapeRecord record;
  record.code = code;
  if (in != nullptr && in_size > 0) {
    const auto* bytes = static_cast<const uint8_t*>(in);
    record.input.assign(bytes, bytes + in_size);
  }
  record.out_size = out_size;
  // Taken before any answer is written. An output smaller than 4 bytes leaves the recorded word at
  // 0.
  if (out != nullptr && out_size >= 4) std::memcpy(&record.out_first_word, out, 4);
  escapes.push_back(record);

  // At least one byte after the first word is required, so `room` below is 1 or more and `room -
  // 1` cannot wrap. The escape is already recorded when this fails.
  if (!escape_path || out == nullptr || out_size <= 4) return false;
  // The driver writes a terminated path at byte 4, as much as fits.
  auto* dest = static_cast<char*>(out) + 4;
  const std::size_t room = static_cast<std::size_t>(out_size) - 4;
  // One byte is kept for the terminator: an out_size of 12 gives a room of 8, so at most 7
  // characters are copied and the 0 lands no later than byte 11.
  const std::size_t n = std::min(escape_path->size(), room - 1);
  std::memcpy(dest, escape_path->data(), n);
  dest[n] = '\0';
  return true;
}

void FakePlatform::ShowMessageBox(void*, const std::string& text, const std::string& title,
                                  MessageIcon) {
  message_boxes.push_back({text, title});
}

std::string FakePlatform::SystemErrorText(uint32_t code) {
  return "System error " + std::to_string(code) + ".";
}

PortIo* FakePlatform::Ports() { return ports; }

void FakePlatform::CallFinished() { ++calls_finished; }

}  // namespace vrx::test
