#include "hw/taped_platform.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "hw/recording_tape.h"
#include "hw/replay_tape.h"
#include "hw/taped_seams.h"

namespace vrx {
namespace {

using recording::Exchange;
using recording::Kind;

constexpr uint32_t kErrorFileNotFound = 2;
constexpr std::size_t kErrorTextSize = 1024;

Exchange Ask(Kind kind) {
  Exchange e;
  e.kind = kind;
  return e;
}

// A path's last component: where the program is installed is the host's
// business and stays out of a recording.
std::string LastComponent(const std::string& path) {
  const std::size_t cut = path.find_last_of("\\/");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

std::vector<uint8_t> Bytes(const std::string& a, const std::string* b = nullptr) {
  std::vector<uint8_t> bytes(a.begin(), a.end());
  if (b != nullptr) {
    bytes.push_back(0);
    bytes.insert(bytes.end(), b->begin(), b->end());
  }
  return bytes;
}

void Input(Exchange& e, const std::vector<uint8_t>& bytes) {
  e.input = bytes.data();
  e.input_size = static_cast<uint32_t>(bytes.size());
}

class TapedPlatform : public Platform {
 public:
  // `hardware` is null for a replay.
  TapedPlatform(Platform& host, Platform* hardware, std::unique_ptr<Tape> tape,
                RecordingTape* recorder, ReplayTape* replay)
      : host_(host), hardware_(hardware), tape_(std::move(tape)), recorder_(recorder),
        replay_(replay) {}

  uint32_t NowMs() override {
    Exchange e = Ask(Kind::kNow);
    // Once a replay has diverged, time runs fast: every wait ends at once.
    e.result[0] = stalled_ms_ += 3600000;
    auto live = [&] { e.result[0] = hardware_->NowMs(); };
    tape_->Pass(e, live);
    return static_cast<uint32_t>(e.result[0]);
  }
  void SleepMs(uint32_t ms) override {
    Exchange e = Ask(Kind::kSleep);
    e.arg[0] = ms;
    auto live = [&] { hardware_->SleepMs(ms); };
    tape_->Pass(e, live);
  }
  std::tm LocalTime() override {
    Exchange e = Ask(Kind::kLocalTime);
    std::tm t{};
    auto live = [&] {
      t = hardware_->LocalTime();
      const int fields[] = {t.tm_sec,  t.tm_min,  t.tm_hour, t.tm_mday, t.tm_mon,
                            t.tm_year, t.tm_wday, t.tm_yday, t.tm_isdst};
      for (int i = 0; i < 9; ++i) e.result[i] = static_cast<uint32_t>(fields[i]);
    };
    if (!tape_->Pass(e, live)) return {};
    int* fields[] = {&t.tm_sec,  &t.tm_min,  &t.tm_hour, &t.tm_mday, &t.tm_mon,
                     &t.tm_year, &t.tm_wday, &t.tm_yday, &t.tm_isdst};
    for (int i = 0; i < 9; ++i) *fields[i] = static_cast<int>(static_cast<uint32_t>(e.result[i]));
    return t;
  }
  bool ModulePath(std::string& path) override { return files().ModulePath(path); }
  std::string ShortPath(const std::string& path) override { return files().ShortPath(path); }
  uint32_t SystemVersion() override {
    Exchange e = Ask(Kind::kSystemVersion);
    auto live = [&] { e.result[0] = hardware_->SystemVersion(); };
    tape_->Pass(e, live);
    return static_cast<uint32_t>(e.result[0]);
  }
  std::unique_ptr<File> OpenFile(const std::string& path, FileMode mode) override {
    // A replay that left its recording writes no file of the call's.
    if (replay_ != nullptr && !replay_->divergence().empty() && mode == FileMode::kWrite)
      return nullptr;
    return files().OpenFile(path, mode);
  }
  std::unique_ptr<DriverChannel> OpenDevice(const std::string& path, const DeviceOpen& how,
                                            uint32_t& error) override {
    Exchange e = Ask(Kind::kOpenDevice);
    const std::vector<uint8_t> name = Bytes(LastComponent(path));
    Input(e, name);
    e.arg[0] = (how.share_read_write ? 1u : 0u) | (how.create_always ? 2u : 0u) |
               (how.delete_on_close ? 4u : 0u);
    e.result[1] = kErrorFileNotFound;
    std::unique_ptr<DriverChannel> opened;
    auto live = [&] {
      uint32_t code = 0;
      opened = hardware_->OpenDevice(path, how, code);
      e.result[0] = opened ? 1 : 0;
      e.result[1] = code;
    };
    tape_->Pass(e, live);
    error = static_cast<uint32_t>(e.result[1]);
    if (e.result[0] == 0) return nullptr;
    return std::make_unique<TapedChannel>(*tape_, std::move(opened));
  }
  bool OpenServiceManager() override {
    return Flag(Kind::kServiceManagerOpen, [this] { return hardware_->OpenServiceManager(); });
  }
  void CloseServiceManager() override {
    Exchange e = Ask(Kind::kServiceManagerClose);
    auto live = [&] { hardware_->CloseServiceManager(); };
    tape_->Pass(e, live);
  }
  bool CreateKernelService(const std::string& name, const std::string& binary_path) override {
    const std::string file = LastComponent(binary_path);
    return Named(Kind::kServiceCreate, Bytes(name, &file),
                 [&] { return hardware_->CreateKernelService(name, binary_path); });
  }
  bool StartService(const std::string& name) override {
    return Named(Kind::kServiceStart, Bytes(name), [&] { return hardware_->StartService(name); });
  }
  bool StopService(const std::string& name) override {
    return Named(Kind::kServiceStop, Bytes(name), [&] { return hardware_->StopService(name); });
  }
  bool DeleteService(const std::string& name) override {
    return Named(Kind::kServiceDelete, Bytes(name), [&] { return hardware_->DeleteService(name); });
  }
  bool RegistrySetDword(const std::string& key, const std::string& name, uint32_t value) override {
    Exchange e = Ask(Kind::kRegistrySet);
    const std::vector<uint8_t> where = Bytes(key, &name);
    Input(e, where);
    e.arg[0] = value;
    auto live = [&] { e.result[0] = hardware_->RegistrySetDword(key, name, value) ? 1 : 0; };
    tape_->Pass(e, live);
    return e.result[0] != 0;
  }
  bool DisplayEscape(int32_t code, const void* in, int32_t in_size, void* out,
                     int32_t out_size) override {
    Exchange e = Ask(Kind::kDisplayEscape);
    e.arg[0] = static_cast<uint32_t>(code);
    e.arg[1] = static_cast<uint32_t>(out_size > 0 ? out_size : 0);
    e.input = static_cast<const uint8_t*>(in);
    e.input_size = in != nullptr && in_size > 0 ? static_cast<uint32_t>(in_size) : 0;
    std::vector<uint8_t> answer(out != nullptr && out_size > 0 ? out_size : 0);
    if (!answer.empty()) std::memcpy(answer.data(), out, answer.size());
    e.output = answer.data();
    e.output_size = static_cast<uint32_t>(answer.size());
    auto live = [&] {
      e.result[0] = hardware_->DisplayEscape(code, in, in_size, out, out_size) ? 1 : 0;
      if (!answer.empty()) std::memcpy(answer.data(), out, answer.size());
    };
    if (tape_->Pass(e, live) && !answer.empty()) std::memcpy(out, answer.data(), e.output_size);
    return e.result[0] != 0;
  }
  bool HasDisplayDriverEscape() override {
    return Flag(Kind::kHasDisplayEscape, [this] { return hardware_->HasDisplayDriverEscape(); });
  }
  void ShowMessageBox(void* owner, const std::string& text, const std::string& title,
                      MessageIcon icon) override {
    files().ShowMessageBox(owner, text, title, icon);
  }
  std::string SystemErrorText(uint32_t code) override {
    Exchange e = Ask(Kind::kErrorText);
    e.arg[0] = code;
    std::string text;
    auto live = [&] {
      text = hardware_->SystemErrorText(code);
      if (text.size() > kErrorTextSize) text.resize(kErrorTextSize);
      e.output = reinterpret_cast<uint8_t*>(text.data());
      e.output_size = static_cast<uint32_t>(text.size());
    };
    if (!tape_->Replaying()) {
      tape_->Pass(e, live);
      return text;
    }
    uint8_t buffer[kErrorTextSize];
    e.output = buffer;
    e.output_size = sizeof buffer;
    if (!tape_->Pass(e, live)) return {};
    return std::string(reinterpret_cast<const char*>(buffer), e.output_size);
  }
  PortIo* Ports() override {
    // Asked once: the ports stay what they are for the whole process.
    if (ports_asked_) return ports_.get();
    ports_asked_ = true;
    Exchange e = Ask(Kind::kPorts);
    PortIo* inner = nullptr;
    auto live = [&] {
      inner = hardware_->Ports();
      e.result[0] = inner != nullptr ? 1 : 0;
    };
    tape_->Pass(e, live);
    if (e.result[0] != 0) ports_ = std::make_unique<TapedPorts>(*tape_, inner);
    return ports_.get();
  }
  std::string LinuxPciRoot() override {
    Exchange e = Ask(Kind::kDirectPci);
    std::string root;
    auto live = [&] {
      root = hardware_->LinuxPciRoot();
      e.result[0] = root.empty() ? 0 : 1;
    };
    tape_->Pass(e, live);
    // A replay has no folder to give; bring-up asks it for the device instead.
    if (tape_->Replaying()) return e.result[0] != 0 ? "(recording)" : "";
    return root;
  }
  std::unique_ptr<Backend> DirectBackend(std::unique_ptr<Backend> opened,
                                         RefusalLog& refusals) override {
    if (tape_->Replaying()) return opened;
    Exchange e = Ask(Kind::kDirectBackend);
    auto live = [&] { e.result[0] = 1; };
    tape_->Pass(e, live);
    return std::make_unique<TapedBackend>(*tape_, std::move(opened), refusals);
  }
  std::unique_ptr<Backend> ReplayedDirectBackend(RefusalLog& refusals) override {
    if (!tape_->Replaying()) return nullptr;
    Exchange e = Ask(Kind::kDirectBackend);
    auto live = [] {};
    if (!tape_->Pass(e, live) || e.result[0] == 0) return nullptr;
    return std::make_unique<TapedBackend>(*tape_, nullptr, refusals);
  }
  // Whether another program held the adapter is written down too, so that
  // a call refused for it is refused again; the claim itself is the host's.
  std::unique_ptr<AdapterClaim> LockAdapter(bool& busy) override {
    Exchange e = Ask(Kind::kAdapterClaim);
    std::unique_ptr<AdapterClaim> claim;
    auto live = [&] {
      bool held = false;
      claim = hardware_->LockAdapter(held);
      e.result[0] = held ? 1 : 0;
    };
    tape_->Pass(e, live);
    busy = e.result[0] != 0;
    return claim;
  }
  void CallStarted(int32_t operation) override {
    Exchange e = Ask(Kind::kCall);
    e.arg[0] = static_cast<uint32_t>(operation);
    auto live = [] {};
    tape_->Pass(e, live);
  }
  void CallFinished() override {
    if (hardware_ != nullptr) hardware_->CallFinished();
  }
  std::string CallEnded() override {
    if (recorder_ != nullptr) recorder_->Save();
    return replay_ != nullptr ? replay_->divergence() : std::string();
  }

 private:
  Platform& files() { return hardware_ != nullptr ? *hardware_ : host_; }

  template <typename F>
  bool Flag(Kind kind, F ask) {
    Exchange e = Ask(kind);
    auto live = [&] { e.result[0] = ask() ? 1 : 0; };
    tape_->Pass(e, live);
    return e.result[0] != 0;
  }
  template <typename F>
  bool Named(Kind kind, const std::vector<uint8_t>& name, F ask) {
    Exchange e = Ask(kind);
    Input(e, name);
    auto live = [&] { e.result[0] = ask() ? 1 : 0; };
    tape_->Pass(e, live);
    return e.result[0] != 0;
  }

  Platform& host_;
  Platform* hardware_;
  std::unique_ptr<Tape> tape_;
  RecordingTape* recorder_;
  ReplayTape* replay_;
  uint64_t stalled_ms_ = 0;
  bool ports_asked_ = false;
  std::unique_ptr<TapedPorts> ports_;
};

}  // namespace

std::unique_ptr<Platform> CreateRecordingPlatform(Platform& hardware, const std::string& path,
                                                  std::string& error) {
  auto tape = std::make_unique<RecordingTape>(path);
  if (!tape->Save()) {
    error = "The recording " + path + " cannot be written.";
    return nullptr;
  }
  RecordingTape* recorder = tape.get();
  return std::make_unique<TapedPlatform>(hardware, &hardware, std::move(tape), recorder, nullptr);
}

std::unique_ptr<Platform> CreateReplayPlatform(Platform& host, const std::string& path,
                                               std::string& error) {
  recording::Parsed parsed;
  if (!recording::ReadFile(path, parsed, error)) return nullptr;
  auto tape = std::make_unique<ReplayTape>(std::move(parsed));
  ReplayTape* replay = tape.get();
  return std::make_unique<TapedPlatform>(host, nullptr, std::move(tape), nullptr, replay);
}

}  // namespace vrx
