// Files of the device tree that refuse access, as an unprivileged user or a
// restricted kernel meets them: bring-up stops with a text that says what
// the user can do, instead of failing later without a cause.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "core/context.h"
#include "core/text.h"
#include "fake_sysfs.h"
#include "hw/bringup.h"
#include "hw/linux_denial.h"

namespace vrx::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kNeedsRoot =
    "Permission denied opening %s: reaching the adapter needs root.\n"
    "Run the program as root (for example with sudo).\n";

// Root passes every file permission; while this lives the process checks
// them as the unprivileged user it would otherwise be.
class Unprivileged {
 public:
  Unprivileged() : dropped_(::geteuid() == 0 && ::seteuid(65534) == 0) {}
  ~Unprivileged() {
    if (!dropped_) return;
    if (::seteuid(0) != 0) std::abort();
    ::prctl(PR_SET_DUMPABLE, 1);  // a changed user id made the process undumpable
  }
  Unprivileged(const Unprivileged&) = delete;
  Unprivileged& operator=(const Unprivileged&) = delete;

 private:
  bool dropped_;
};

struct Tree {
  Tree() {
    device = sys.AddAdapter();
    // Open to the unprivileged user, so that only the files a case closes refuse.
    for (const fs::path& dir : {fs::path(sys.root()).parent_path(), fs::path(sys.root()),
                                fs::path(device)})
      ::chmod(dir.c_str(), 0755);
    for (const std::string& file : {device + "/config", device + "/resource1",
                                    device + "/resource2", sys.memory()})
      ::chmod(file.c_str(), 0666);
    setenv("VRXVBIOS_DEVMEM", sys.memory().c_str(), 1);
    unsetenv("VRXVBIOS_PCI");
  }
  ~Tree() { unsetenv("VRXVBIOS_DEVMEM"); }

  FakeSysfs sys;
  std::string device;
};

TEST(LinuxDenial, ADeniedPermissionAsksForRoot) {
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, mode_t>> modes;  // file of the tree ("mem": memory)
    const char* denied;                                  // the file named; null: bring-up works
  };
  const Case cases[] = {
      {"configuration space", {{"config", 0000}}, "config"},
      // The kernel's config file is read-only to users: the snapshot can
      // still be taken that way, and the registers are what refuses.
      {"read-only configuration space alone", {{"config", 0444}}, nullptr},
      {"register resource", {{"config", 0444}, {"resource2", 0444}}, "resource2"},
      {"I/O resource", {{"resource1", 0000}}, "resource1"},
      {"physical memory", {{"mem", 0444}}, "mem"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Tree tree;
    auto path = [&](const std::string& name) {
      return name == "mem" ? tree.sys.memory() : tree.device + "/" + name;
    };
    for (const auto& [file, mode] : c.modes) ::chmod(path(file).c_str(), mode);
    LinuxFakePlatform platform(tree.sys.root());
    Context ctx(platform);
    char message[1024] = "";
    int16_t status = 0;
    {
      Unprivileged user;
      status = BringUpAccess(ctx, nullptr, message);
    }
    if (c.denied == nullptr) {
      EXPECT_EQ(status, 0) << message;
      EXPECT_NE(ctx.rom_memory, nullptr);
      continue;
    }
    EXPECT_EQ(status, 2);
    EXPECT_EQ(std::string(message), Printf(kNeedsRoot, path(c.denied).c_str()));
    EXPECT_EQ(ctx.hw, nullptr);
    EXPECT_EQ(ctx.rom_memory, nullptr);
  }
}

// A physical-memory device that opens but will not map the window, as a
// kernel restricting /dev/mem answers for a range a driver has claimed: a
// memory file sealed against writing refuses a shared writable mapping
// with the same EPERM.
TEST(LinuxDenial, ADeniedRomWindowNamesTheWaysAround) {
  Tree tree;
  const int memory = ::memfd_create("vrx-mem", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  ASSERT_GE(memory, 0);
  ASSERT_EQ(::ftruncate(memory, kFakeMemorySize), 0);
  ASSERT_EQ(::fcntl(memory, F_ADD_SEALS, F_SEAL_WRITE), 0);
  const std::string sealed = "/proc/self/fd/" + std::to_string(memory);
  setenv("VRXVBIOS_DEVMEM", sealed.c_str(), 1);

  LinuxFakePlatform platform(tree.sys.root());
  Context ctx(platform);
  char message[1024] = "";
  EXPECT_EQ(BringUpAccess(ctx, nullptr, message), 2);
  ::close(memory);
  EXPECT_EQ(std::string(message),
            "The kernel refuses to map the ROM window at physical address 0x00030800 through " +
                sealed + " (a restricted /dev/mem).\n"
                "Boot with the iomem=relaxed option and try again.\n");
  EXPECT_EQ(ctx.hw, nullptr);
}

// What a locked-down kernel answers (EPERM on opening /dev/mem, on mapping
// a resource) cannot be made on a file tree; the texts for it, and what is
// no denial at all.
TEST(LinuxDenial, DenialTextsByStepAndError) {
  using Step = LinuxDenial::Step;
  const std::string device = "/sys/bus/pci/devices/0000:01:00.0";
  const std::string lockdown =
      "The kernel refuses access to %s even to root: it is locked down (kernel lockdown, "
      "which Secure Boot switches on).\n"
      "Boot with lockdown off (Secure Boot disabled, no lockdown= boot option) to program the "
      "adapter.\n";
  const struct {
    LinuxDenial denial;
    std::string text;
  } cases[] = {
      {{Step::kOpen, "/dev/mem", EPERM}, Printf(lockdown.c_str(), "/dev/mem")},
      {{Step::kMap, device + "/resource2", EPERM},
       Printf(lockdown.c_str(), (device + "/resource2").c_str())},
      {{Step::kOpen, "/dev/mem", EACCES}, Printf(kNeedsRoot, "/dev/mem")},
      {{Step::kOpen, "/dev/mem", ENOENT}, ""},
      {{Step::kMap, "/dev/mem", ENODEV, 0xC0000}, ""},
      {{}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.denial.path + " " + std::to_string(c.denial.error));
    EXPECT_EQ(DenialText(c.denial, device, "/dev/mem"), c.text);
  }
}

// A mapping the kernel refuses because a driver holds the range (EINVAL for
// a resource, EPERM through /dev/mem, EIO from the fallback read) names the
// driver bound to the adapter, with the line that unbinds it, or else the
// boot option that lifts the restriction.
TEST(LinuxDenial, ARefusedMappingNamesWhatIsInTheWay) {
  using Step = LinuxDenial::Step;
  for (const bool bound : {true, false}) {
    SCOPED_TRACE(bound ? "driver bound" : "no driver");
    FakeSysfs sys;
    const std::string device = sys.AddAdapter();
    if (bound) fs::create_directory_symlink("../../drivers/bochs-drm", device + "/driver");
    const std::string way =
        bound ? "Unbind the driver bochs-drm first (echo 0000:00:02.0 > " + device +
                    "/driver/unbind), or boot with the iomem=relaxed option, and try again.\n"
              : std::string("Boot with the iomem=relaxed option and try again.\n");
    const std::string registers = device + "/resource2";
    const std::string claimed = bound ? "the driver bochs-drm has claimed them" : "%s";
    const struct {
      LinuxDenial denial;
      std::string first_line;
    } cases[] = {
        {{Step::kMap, registers, EINVAL},
         "The kernel refuses to map the adapter's registers (" + registers + "): " +
             (bound ? claimed : std::string("Invalid argument")) + ".\n"},
        {{Step::kMap, registers, EIO},
         "The kernel refuses to map the adapter's registers (" + registers + "): " +
             (bound ? claimed : std::string("Input/output error")) + ".\n"},
        {{Step::kMap, "/dev/mem", EPERM, 0xFEBE0000},
         "The kernel refuses to map the ROM window at physical address 0xFEBE0000 through "
         "/dev/mem (a restricted /dev/mem).\n"},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(std::to_string(c.denial.error));
      EXPECT_EQ(DenialText(c.denial, device, "/dev/mem"), c.first_line + way);
    }
  }
}

}  // namespace
}  // namespace vrx::test
