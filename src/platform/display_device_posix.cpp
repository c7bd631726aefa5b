#include "platform/display_device.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace vrx {
namespace {

namespace fs = std::filesystem;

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

std::string NoDisplayDeviceText(const std::string& pci_root) {
  const std::string named = Environment("VRXVBIOS_PCI");
  if (named.empty()) return "No display adapter found under " + pci_root + ".\n";
  std::string there;
  for (const fs::path& device : DisplayDevices(pci_root))
    there += (there.empty() ? "" : ", ") + device.filename().string();
  return "No display adapter found at " + named + " (VRXVBIOS_PCI) under " + pci_root +
         "; display devices there: " + (there.empty() ? "none" : there) + ".\n";
}

}  // namespace vrx
