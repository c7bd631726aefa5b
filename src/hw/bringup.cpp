#include "hw/bringup.h"

#include <string>

#include "core/refusal_log.h"
#include "core/text.h"
#include "hw/attach_backend.h"
#include "hw/hw_access.h"
#include "hw/linux_bringup.h"
#include "hw/nt_backend.h"
#include "hw/nt_protocol.h"
#include "hw/w9x_backend.h"

namespace vrx {
namespace {

constexpr std::size_t kMessageSize = 1024;
// Windows sets the top bit of its version number on the 9x family and leaves it clear on NT.
constexpr uint32_t k9xVersionBit = 0x80000000u;
// The Windows error code ERROR_NOT_SUPPORTED.
constexpr uint32_t kErrorNotSupported = 50;

// The program's directory: the module path cut at its last separator
// (a POSIX build has '/' where Windows has '\'); empty without one.
std::string DirectoryOf(const std::string& path) {
  // The separator itself is dropped: "C:\tools\a.exe" gives "C:\tools". A file directly under "/"
  // gives an empty string, the same as a path without a separator.
  const std::size_t cut = path.find_last_of("\\/");
  return cut == std::string::npos ? std::string() : path.substr(0, cut);
}

// --- 9x: the VxD answers three requests on a handle opened by path ---------

void StoreAsicInfo(Context& ctx, const uint8_t* info, char* message) {
  // The reply is a row of 32-bit values at offsets 0, 4, 8, 12 and 16, so `info` must have at
  // least 20 bytes. Only the low 16 bits of the first become the device ID, while the message
  // shows all 32.
  const uint32_t asic_id = proto::Get32(info);
  AdapterInfo& a = ctx.adapter;
  a.device_id = static_cast<uint16_t>(asic_id);
  a.phys_memory_base = proto::Get32(info + 4);
  a.phys_register_base = proto::Get32(info + 8);
  a.logical_memory_base = proto::Get32(info + 12);
  a.register_aperture = proto::Get32(info + 16);
  SetText(message, kMessageSize,
          Printf("Asic ID\t\t            = 0x%lx \n Physical Memory offset\t= 0x%lx \n Physical "
                 "Register offset= 0x%lx\n Logical Memory offset\t= 0x%lx\n Logical Register "
                 "offset = 0x%lx\n",
                 static_cast<unsigned long>(asic_id),
                 static_cast<unsigned long>(a.phys_memory_base),
                 static_cast<unsigned long>(a.phys_register_base),
                 static_cast<unsigned long>(a.logical_memory_base),
                 static_cast<unsigned long>(a.register_aperture)));
}

// Call this straight after the failed request, since it reads the driver's last error. The
// system's text comes first, then the fixed sentence.
void ApiFailure(Platform& platform, const WatchedDriver& vxd, char* message) {
  SetText(message, kMessageSize, platform.SystemErrorText(vxd.LastError()));
  AppendText(message, kMessageSize, "  ");
  AppendText(message, kMessageSize, "Device does not support the requested API\n");
}

// Asks the VxD for the ASIC data, the ROM base and the configuration snapshot, in that order, then
// maps memory and builds ctx.hw. Any refusal returns 2 before ctx.hw is set; adapter fields stored
// up to then keep their new values.
int16_t BringUp9x(Context& ctx, const std::string& directory, char* message) {
  Platform& platform = *ctx.platform;
  ctx.adapter.phys_memory_base = 0;
  ctx.adapter.phys_register_base = 0;

  const std::string path = Printf(proto::kW9xDeviceFormat, platform.ShortPath(directory).c_str());
  uint32_t error = 0;
  std::unique_ptr<DriverChannel> open = platform.OpenDevice(path, W9xDeviceOpen(), error);
  if (!open) {
    // Error 50 means that the device was found but takes no control requests; any other error is
    // reported as a VxD that could not be found.
    SetText(message, kMessageSize,
            error == kErrorNotSupported
                ? "Unable to open VxD,\n  device does not support DeviceIOCTL.\n"
                : "Can't find VxD path!\n");
    return 2;
  }

  // `vxd` works on the channel that `open` owns, so each use of it has to come before
  // open.reset().
  WatchedDriver vxd(*open, ctx.refusals);
  // Zero-filled, so a field that the driver leaves unwritten decodes as 0 and not as stack
  // contents.
  uint8_t info[proto::kW9xInfoOutputSize]{};
  uint32_t returned = 0;
  if (!vxd.Control(proto::kW9xAsicInfo, nullptr, 0, info, sizeof info, &returned)) {
    platform.SystemErrorText(vxd.LastError());
    SetText(message, kMessageSize,
            "VRX Kestra family of ASIC must be present for this program to work.\n");
    return 2;
  }
  StoreAsicInfo(ctx, info, message);

  uint8_t rom[proto::kW9xInfoOutputSize]{};
  if (!vxd.Control(proto::kW9xRomBase, nullptr, 0, rom, sizeof rom, &returned)) {
    ApiFailure(platform, vxd, message);
    return 2;
  }
  ctx.adapter.phys_rom_base = proto::Get32(rom);
  SetText(message, kMessageSize,
          Printf("Physical ROM Base address\t= 0x%lx\n",
                 static_cast<unsigned long>(ctx.adapter.phys_rom_base)));

  // The configuration header arrives here as one block, where the NT path reads it field by field
  // in AttachBackend. It has to be decoded before the mapping below, which takes the ROM window
  // address from it.
  uint8_t snapshot[proto::kSnapshotSize]{};
  if (!W9xConfigRequest(vxd, proto::kFunctionSnapshot, 0, 0, snapshot, sizeof snapshot)) {
    ApiFailure(platform, vxd, message);
    return 2;
  }
  proto::DecodeSnapshot(snapshot, ctx.snapshot);

  // The VxD mapped the registers and the ROM into the process; the mappings
  // stay valid after the handle is closed.
  std::unique_ptr<MemoryWindow> registers =
      vxd.Memory(ctx.adapter.register_aperture, proto::kRegisterApertureSize);
  // The mask removes the bits of rom_window that are not part of the mapping address.
  ctx.rom_memory =
      vxd.Memory(ctx.snapshot.rom_window & proto::kRomWindowMask, proto::kRomMapLength);
  open.reset();
  // The back end is given the device path and not the channel, which is closed by now.
  ctx.hw = std::make_unique<HwAccess>(
      ctx, std::make_unique<W9xBackend>(platform, ctx.snapshot, path, std::move(registers),
                                        ctx.refusals));
  return 0;
}

// --- NT: a kernel-driver service, installed once per process ---------------

std::unique_ptr<DriverChannel> InstallAndOpen(Platform& platform, const std::string& driver_file) {
  const char* name = proto::kServiceName;
  // Failing to reach the service manager is not fatal: the device is still tried, and it opens if
  // the driver is already running.
  const bool manager = platform.OpenServiceManager();
  if (manager) {
    // An old registration is removed first, so that the service is created with this
    // `driver_file`. The results of these three calls are not checked; whether the device opens
    // decides the outcome.
    platform.DeleteService(name);
    platform.CreateKernelService(name, driver_file);
    platform.StartService(name);
  }
  DeviceOpen how;
  how.create_always = true;
  uint32_t error = 0;
  std::unique_ptr<DriverChannel> device = platform.OpenDevice(proto::kNtDevicePath, how, error);
  if (!device && manager) {
    // A service left over from an earlier run may hold the device.
    platform.StopService(name);
    // Removing the service lets a second call start over with a new registration. After a
    // successful open it stays installed and running.
    platform.DeleteService(name);
  }
  if (manager) platform.CloseServiceManager();
  return device;
}

// Needs ctx.nt_driver to be open. A refused request leaves the adapter's device ID as it was, and
// bring-up goes on.
void ReadDeviceId(Context& ctx) {
  uint8_t in[proto::kDeviceIdInputSize]{};
  uint8_t out[proto::kDeviceIdOutputSize]{};
  uint32_t returned = 0;
  // Identification takes the device ID from configuration space in the end.
  ToleratedRequests tolerated(ctx.refusals);
  if (WatchedDriver(*ctx.nt_driver, ctx.refusals).Control(proto::kDeviceId, in, sizeof in, out, sizeof out, &returned))
    ctx.adapter.device_id = static_cast<uint16_t>(proto::Get32(out));
}

int16_t BringUpNt(Context& ctx, const std::string& directory, char* message) {
  Platform& platform = *ctx.platform;
  // A handle from an earlier call is reused, so the service is installed only while none is held.
  if (!ctx.nt_driver) {
    const std::string driver_file =
        Printf(proto::kDriverFileFormat, directory.c_str(), proto::kServiceName);
    ctx.nt_driver = InstallAndOpen(platform, driver_file);
    // The first attempt stops and deletes the service when the device does not open, so this one
    // can succeed where a leftover service was in the way.
    if (!ctx.nt_driver) ctx.nt_driver = InstallAndOpen(platform, driver_file);
    if (!ctx.nt_driver) {
      SetText(message, kMessageSize, "Unable to load device driver!\n");
      return 2;
    }
  }
  ReadDeviceId(ctx);
  // Of the class bytes, the NT path reads the revision alone.
  AttachBackend(ctx, std::make_unique<NtBackend>(*ctx.nt_driver, ctx.refusals), 1);
  return 0;
}

}  // namespace

int16_t BringUpAccess(Context& ctx, void* window, char* message) {
  (void)window;
  Platform& platform = *ctx.platform;
  // Nothing of the previous call's hardware view survives into this one.
  ctx.hw.reset();
  ctx.rom_memory.reset();
  ctx.snapshot = ConfigSnapshot{};

  // Asked on every system, so that a recording reads the same wherever it
  // was taken; only a replay or a Linux system gives a root.
  const std::string pci_root = platform.LinuxPciRoot();
  if (!pci_root.empty()) {
    if (std::unique_ptr<Backend> replayed = platform.ReplayedDirectBackend(ctx.refusals))
      return AttachDirectBackend(ctx, std::move(replayed));
#if !defined(_WIN32)
    return BringUpLinux(ctx, pci_root, message);
#endif
  }

  const bool nine_x = (platform.SystemVersion() & k9xVersionBit) != 0;
  ctx.is_9x = nine_x;
  ctx.is_nt = !nine_x;

  std::string module_path;
  if (!platform.ModulePath(module_path)) {
    SetText(message, kMessageSize, "Can't find VxD path!\n");
    return 2;
  }
  const std::string directory = DirectoryOf(module_path);
  return nine_x ? BringUp9x(ctx, directory, message) : BringUpNt(ctx, directory, message);
}

}  // namespace vrx
