#include "sim/sim_platform.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>

#include "sim/nt_driver.h"
#include "sim/w9x_driver.h"

namespace vrx::sim {
namespace {

constexpr const char* kNtDevicePath = "\\\\.\\vrxprtnt";
constexpr const char* k9xDriverFile = "\\VRXPRT9X.VXD";
constexpr uint32_t kErrorFileNotFound = 2;
constexpr uint32_t kVersion9x = 0xC0000A04;  // 4.10, top bit set
constexpr uint32_t kVersionNt = 0x08930005;  // 5.0
constexpr int32_t kEscapeInputSize = 16;

// Device paths compare without regard to case, as the system's do.
bool EqualNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

bool EndsWithNoCase(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && EqualNoCase(text.substr(text.size() - tail.size()), tail);
}

}  // namespace

SimPlatform::SimPlatform(Platform& base, BoardConfig board, std::shared_ptr<Adapter> adapter)
    : base_(base), board_(std::move(board)), adapter_(std::move(adapter)) {
  // Only a part written back at the end of each call needs the copy.
  if (board_.persist && !board_.rom_path.empty() && adapter_->rom() &&
      !adapter_->rom()->has_file_store())
    persisted_ = adapter_->rom()->Contents();
}

uint32_t SimPlatform::NowMs() {
  return board_.clock_virtual ? adapter_->clock().NowMs() : base_.NowMs();
}

void SimPlatform::SleepMs(uint32_t ms) {
  if (board_.clock_virtual)
    adapter_->clock().Sleep(static_cast<uint64_t>(ms) * 1000);
  else
    base_.SleepMs(ms);
}

uint32_t SimPlatform::SystemVersion() {
  return board_.os == DriverOs::k9x ? kVersion9x : kVersionNt;
}

std::unique_ptr<DriverChannel> SimPlatform::OpenDevice(const std::string& path,
                                                       const DeviceOpen& how, uint32_t& error) {
  (void)how;
  device_opens_.push_back(path);
  if (board_.os == DriverOs::kNt && EqualNoCase(path, kNtDevicePath))
    return std::make_unique<NtDriver>(adapter_);
  if (board_.os == DriverOs::k9x && EndsWithNoCase(path, k9xDriverFile))
    return std::make_unique<W9xDriver>(adapter_);
  error = kErrorFileNotFound;
  return nullptr;
}

bool SimPlatform::OpenServiceManager() {
  service_log_.push_back("open");
  return true;
}

void SimPlatform::CloseServiceManager() { service_log_.push_back("close"); }

bool SimPlatform::CreateKernelService(const std::string& name, const std::string& binary_path) {
  service_log_.push_back("create " + name + " " + binary_path);
  return true;
}

bool SimPlatform::StartService(const std::string& name) {
  service_log_.push_back("start " + name);
  return true;
}

bool SimPlatform::StopService(const std::string& name) {
  service_log_.push_back("stop " + name);
  return true;
}

bool SimPlatform::DeleteService(const std::string& name) {
  service_log_.push_back("delete " + name);
  return true;
}

// The display driver answers one request: where its registry key is.
bool SimPlatform::DisplayEscape(int32_t code, const void* in, int32_t in_size, void* out,
                                int32_t out_size) {
  if (code != kEscapeCode || !in || in_size < kEscapeInputSize || !out) return false;
  uint32_t size, request;
  std::memcpy(&size, in, 4);
  std::memcpy(&request, static_cast<const uint8_t*>(in) + 4, 4);
  if (size != static_cast<uint32_t>(kEscapeInputSize) || request != kEscapeKeyPathRequest)
    return false;
  std::size_t length = std::strlen(kDisplayKeyPath) + 1;
  if (out_size < 0 || static_cast<std::size_t>(out_size) < 4 + length) return false;
  std::memcpy(static_cast<uint8_t*>(out) + 4, kDisplayKeyPath, length);
  return true;
}

PortIo* SimPlatform::Ports() {
  return board_.os == DriverOs::k9x ? &adapter_->ports() : nullptr;
}

// One claim per board file, by whichever name it is reached: two names of
// one file (a hard link) are one adapter, whose persisted ROM both would
// write. A board that keeps its ROM in memory only shares nothing with
// another program, and a board built without a file has nothing another
// program could reach: neither is claimed.
std::unique_ptr<AdapterClaim> SimPlatform::LockAdapter(bool& busy) {
  busy = false;
  if (board_.board_path.empty() || !board_.persist || board_.rom_path.empty()) return nullptr;
  return ClaimFile(board_.board_path, busy);
}

void SimPlatform::CallFinished() {
  if (board_.persist) PersistRom();
  base_.CallFinished();
}

void SimPlatform::PersistRom() {
  if (board_.rom_path.empty() || !adapter_->rom()) return;
  // A part that keeps its cells in the file has nothing left to write.
  if (adapter_->rom()->has_file_store()) return;
  std::vector<uint8_t> contents = adapter_->rom()->Contents();
  if (contents == persisted_) return;
  std::unique_ptr<File> file = base_.OpenFile(board_.rom_path, FileMode::kWrite);
  if (!file) return;
  bool ok = file->Write(contents.data(), contents.size()) == contents.size();
  ok = file->Close() && ok;
  // A failed write is tried again at the end of the next call.
  if (ok) persisted_ = std::move(contents);
}

}  // namespace vrx::sim
