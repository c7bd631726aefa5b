#include "hw/linux_bringup.h"
#include "platform/platform.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "core/text.h"
#include "hw/attach_backend.h"
#include "hw/linux_backend.h"

namespace vrx {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMessageSize = 1024;
constexpr unsigned long kDisplayClass = 0x03;

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::string(value) : std::string();
}

// The `class` file holds the 24-bit class code as "0x030000". Read with
// stdio: the library carries no stream and locale code for one word.
bool IsDisplay(const fs::path& device) {
  std::FILE* in = std::fopen((device / "class").c_str(), "r");
  if (in == nullptr) return false;
  char text[64] = {};
  const bool read = std::fgets(text, sizeof text, in) != nullptr;
  std::fclose(in);
  if (!read) return false;
  char* end = nullptr;
  const unsigned long code = std::strtoul(text, &end, 16);
  return end != text && (code >> 16) == kDisplayClass;
}

// The display-class devices under `pci_root`, in address order.
std::vector<fs::path> DisplayDevices(const std::string& pci_root) {
  std::vector<fs::path> devices;
  std::error_code error;
  for (fs::directory_iterator it(pci_root, error), end; !error && it != end; it.increment(error))
    if (IsDisplay(it->path())) devices.push_back(it->path());
  std::sort(devices.begin(), devices.end());
  return devices;
}

// Why no device was found: the address VRXVBIOS_PCI gives, when it names
// none, and the display devices that are there to choose from.
std::string NoDeviceText(const std::string& pci_root) {
  const std::string named = Environment("VRXVBIOS_PCI");
  if (named.empty()) return Printf("No display adapter found under %s.\n", pci_root.c_str());
  std::string there;
  for (const fs::path& device : DisplayDevices(pci_root))
    there += (there.empty() ? "" : ", ") + device.filename().string();
  return Printf("No display adapter found at %s (VRXVBIOS_PCI) under %s; display devices "
                "there: %s.\n",
                named.c_str(), pci_root.c_str(), there.empty() ? "none" : there.c_str());
}

}  // namespace

std::string FindDisplayDevice(const std::string& pci_root) {
  const std::string named = Environment("VRXVBIOS_PCI");
  std::error_code error;
  if (!named.empty()) {
    const fs::path device = fs::path(pci_root) / named;
    return fs::is_directory(device, error) ? device.string() : std::string();
  }
  const std::vector<fs::path> devices = DisplayDevices(pci_root);
  return devices.empty() ? std::string() : devices.front().string();
}

int16_t BringUpLinux(Context& ctx, const std::string& pci_root, char* message) {
  // The library's NT-family paths are the ones for a back end that reaches
  // configuration space and the ROM mapping on its own: no 9x driver
  // snapshot supplies the window, and no VxD is reopened per access.
  ctx.is_9x = false;
  ctx.is_nt = true;

  const std::string device = FindDisplayDevice(pci_root);
  if (device.empty()) {
    SetText(message, kMessageSize, NoDeviceText(pci_root));
    return 2;
  }
  std::string physical_memory = Environment("VRXVBIOS_DEVMEM");
  if (physical_memory.empty()) physical_memory = "/dev/mem";
  int error = 0;
  std::unique_ptr<LinuxBackend> backend = LinuxBackend::Open(device, physical_memory, error);
  if (!backend) {
    const LinuxDenial denied{LinuxDenial::Step::kOpen, device + "/config", error};
    const std::string text = DenialText(denied, device, physical_memory);
    SetText(message, kMessageSize,
            !text.empty() ? text
                          : Printf("Cannot open PCI configuration space of %s: %s\n",
                                   device.c_str(), std::strerror(error)));
    return 2;
  }
  backend->ReportRefusalsTo(ctx.refusals);
  // A denied resource or ROM window would only surface later as failed
  // register accesses or a mapping error with no hint of the cause.
  const LinuxBackend& opened = *backend;
  AttachBackend(ctx, ctx.platform->DirectBackend(std::move(backend), ctx.refusals),
                sizeof ctx.snapshot.pci_class_bytes);
  const std::string denied = DenialText(opened.denial(), device, physical_memory);
  if (!denied.empty()) {
    SetText(message, kMessageSize, denied);
    ctx.rom_memory.reset();
    ctx.hw.reset();
    return 2;
  }
  ctx.adapter.device_id = ctx.snapshot.pci_device_id;
  return 0;
}

}  // namespace vrx
