#include "hw/linux_denial.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "core/text.h"

namespace vrx {
namespace {

std::string LastComponent(const std::string& path) {
  const std::size_t cut = path.rfind('/');
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// EACCES: file permissions, which root passes.
std::string NeedsRoot(const std::string& path) {
  return Printf("Permission denied opening %s: reaching the adapter needs root.\n"
                "Run the program as root (for example with sudo).\n",
                path.c_str());
}

// EPERM while opening, or while mapping a register resource: the kernel
// itself is locked down, and being root does not help.
std::string LockedDown(const std::string& path) {
  return Printf("The kernel refuses access to %s even to root: it is locked down (kernel "
                "lockdown, which Secure Boot switches on).\n"
                "Boot with lockdown off (Secure Boot disabled, no lockdown= boot option) to "
                "program the adapter.\n",
                path.c_str());
}

// What gets a refused mapping through: unbinding the driver that holds the
// adapter, when one does, or a kernel that does not keep claimed ranges to
// their drivers.
std::string WayAround(const std::string& device) {
  const std::string driver = BoundDriver(device);
  if (driver.empty()) return "Boot with the iomem=relaxed option and try again.\n";
  return Printf("Unbind the driver %s first (echo %s > %s/driver/unbind), or boot with the "
                "iomem=relaxed option, and try again.\n",
                driver.c_str(), LastComponent(device).c_str(), device.c_str());
}

// Mapping the ROM window refused: a restricted physical-memory device lets
// no one at a range that a driver has claimed or that the kernel keeps.
std::string RestrictedWindow(const LinuxDenial& r, const std::string& device) {
  return Printf("The kernel refuses to map the ROM window at physical address 0x%08X through %s "
                "(a restricted /dev/mem).\n",
                static_cast<unsigned>(r.physical_base), r.path.c_str()) +
         WayAround(device);
}

// Mapping a register resource refused other than by lockdown: the kernel
// keeps a range a driver has claimed to that driver.
std::string ClaimedRegisters(const LinuxDenial& r, const std::string& device) {
  const std::string driver = BoundDriver(device);
  const std::string cause =
      driver.empty() ? std::string(std::strerror(r.error))
                     : Printf("the driver %s has claimed them", driver.c_str());
  return Printf("The kernel refuses to map the adapter's registers (%s): %s.\n", r.path.c_str(),
                cause.c_str()) +
         WayAround(device);
}

}  // namespace

bool IsPermissionError(int error) { return error == EACCES || error == EPERM; }

bool IsRefusal(LinuxDenial::Step step, int error) {
  if (IsPermissionError(error)) return true;
  return step == LinuxDenial::Step::kMap && (error == EINVAL || error == EIO);
}

std::string BoundDriver(const std::string& device) {
  std::vector<char> target(4096);
  const ssize_t n = ::readlink((device + "/driver").c_str(), target.data(), target.size() - 1);
  if (n <= 0) return {};
  return LastComponent(std::string(target.data(), static_cast<std::size_t>(n)));
}

std::string DenialText(const LinuxDenial& r, const std::string& device,
                        const std::string& physical_memory) {
  if (r.step == LinuxDenial::Step::kNone || !IsRefusal(r.step, r.error)) return {};
  if (r.error == EACCES && r.step == LinuxDenial::Step::kOpen) return NeedsRoot(r.path);
  if (r.step == LinuxDenial::Step::kMap && r.path == physical_memory)
    return RestrictedWindow(r, device);
  if (r.step == LinuxDenial::Step::kMap && r.error != EPERM) return ClaimedRegisters(r, device);
  return LockedDown(r.path);
}

}  // namespace vrx
