#include "hw/linux_denial.h"

#include <cerrno>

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

// Mapping the ROM window refused: a restricted physical-memory device lets
// no one at a range that a driver has claimed or that the kernel keeps.
std::string RestrictedWindow(const LinuxDenial& r, const std::string& device) {
  const std::string address = LastComponent(device);
  return Printf("The kernel refuses to map the ROM window at physical address 0x%08X through %s "
                "(a restricted /dev/mem).\n"
                "Boot with the iomem=relaxed option, or unbind the display driver first "
                "(echo %s > %s/driver/unbind) and try again.\n",
                static_cast<unsigned>(r.physical_base), r.path.c_str(), address.c_str(),
                device.c_str());
}

}  // namespace

bool IsPermissionError(int error) { return error == EACCES || error == EPERM; }

std::string DenialText(const LinuxDenial& r, const std::string& device,
                        const std::string& physical_memory) {
  if (r.step == LinuxDenial::Step::kNone || !IsPermissionError(r.error)) return {};
  if (r.error == EACCES && r.step == LinuxDenial::Step::kOpen) return NeedsRoot(r.path);
  if (r.step == LinuxDenial::Step::kMap && r.path == physical_memory)
    return RestrictedWindow(r, device);
  return LockedDown(r.path);
}

}  // namespace vrx
