#include "hw/linux_bringup.h"
#include "platform/platform.h"

#include <cstdlib>
#include <cstring>

#include "core/text.h"
#include "hw/attach_backend.h"
#include "hw/linux_backend.h"

namespace vrx {
namespace {

constexpr std::size_t kMessageSize = 1024;

}  // namespace

int16_t BringUpLinux(Context& ctx, const std::string& pci_root, char* message) {
  // The library's NT-family paths are the ones for a back end that reaches
  // configuration space and the ROM mapping on its own: no 9x driver
  // snapshot supplies the window, and no VxD is reopened per access.
  ctx.is_9x = false;
  ctx.is_nt = true;

  const std::string device = FindDisplayDevice(pci_root);
  if (device.empty()) {
    SetText(message, kMessageSize, NoDisplayDeviceText(pci_root));
    return 2;
  }
  // The physical-memory device the ROM is mapped through.
  const char* devmem = std::getenv("VRXVBIOS_DEVMEM");
  const std::string physical_memory = devmem != nullptr && *devmem != '\0' ? devmem : "/dev/mem";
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
