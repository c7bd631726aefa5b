/*
 * Wraps a simulated platform in layers that hash what passes through them into one shared
 * TraceDigest. The platform wrapper hands out wrapped driver channels, those hand out wrapped
 * memory windows, and the port wrapper is built on first request. Each layer holds the digest and
 * the simulator's clock by reference, so both must outlive it. The digest depends on order, so the
 * place of a note before or after the forwarded call is part of what is recorded.
 */
#include "trace/trace_platform.h"

#include <cstring>
#include <vector>

#include "sim/sim_platform.h"

namespace vrx::test {

// FNV-1a: xor the byte in first, then multiply by the 64-bit prime, letting the product wrap.
// Swapping the two steps would give a different hash. A length of zero leaves the hash as it was,
// so data of varying length needs its size folded in separately to stay distinct.
void TraceDigest::Add(const void* bytes, std::size_t length) {
  const auto* p = static_cast<const uint8_t*>(bytes);
  for (std::size_t i = 0; i < length; ++i) {
    hash ^= p[i];
    hash *= 1099511628211ull;
  }
}

// The event count is kept beside the hash and is not folded into it.
void TraceDigest::Begin(char kind, uint64_t now_us) {
  ++events;
  Add(&kind, 1);
  AddWord(now_us);
}

namespace {

class TraceWindow : public MemoryWindow {
 public:
  TraceWindow(std::unique_ptr<MemoryWindow> inner, TraceDigest& digest, sim::SimClock& clock)
      : inner_(std::move(inner)), digest_(digest), clock_(clock) {}

  uint32_t Size() const override { return inner_->Size(); }
  // The inner read is an argument of Load, so it has finished before Load looks at the clock.
  uint8_t Read8(uint32_t o) override { return static_cast<uint8_t>(Load(8, o, inner_->Read8(o))); }
  uint16_t Read16(uint32_t o) override {
    return static_cast<uint16_t>(Load(16, o, inner_->Read16(o)));
  }
  uint32_t Read32(uint32_t o) override { return Load(32, o, inner_->Read32(o)); }
  // The comma operator makes Store run to its end before the inner write, so the noted time is the
  // one before the write.
  void Write8(uint32_t o, uint8_t v) override { Store(8, o, v), inner_->Write8(o, v); }
  void Write16(uint32_t o, uint16_t v) override { Store(16, o, v), inner_->Write16(o, v); }
  void Write32(uint32_t o, uint32_t v) override { Store(32, o, v), inner_->Write32(o, v); }
  // ReadBlock and CountEqual are left to MemoryWindow's own, which read
  // byte by byte through Read8: the bus cycles a run stands for, each with
  // its time, whether the library asks for them one by one or in runs.

 private:
  // Reads are noted once made, with the time after them and the value.
  uint32_t Load(unsigned bits, uint32_t offset, uint32_t value) {
    digest_.Access('r', clock_.PeekUs(), bits, offset, value);
    return value;
  }
  void Store(unsigned bits, uint32_t offset, uint32_t value) {
    // A Write16 folds in 33 bytes: one for 'w', eight for the time, and eight each for the width
    // 16, the offset and the value.
    digest_.Access('w', clock_.PeekUs(), bits, offset, value);
    if (digest_.watcher) digest_.watcher->Store(offset);
  }

  std::unique_ptr<MemoryWindow> inner_;
  TraceDigest& digest_;
  sim::SimClock& clock_;
};

class TraceChannel : public DriverChannel {
 public:
  TraceChannel(std::unique_ptr<DriverChannel> inner, TraceDigest& digest, sim::SimClock& clock)
      : inner_(std::move(inner)), digest_(digest), clock_(clock) {}

  bool Control(uint32_t code, const void* in, uint32_t in_size, void* out, uint32_t out_size,
               uint32_t* returned) override {
    if (digest_.watcher) digest_.watcher->Request(code);
    digest_.Begin('C', clock_.PeekUs());
    digest_.AddWord(code);
    digest_.AddWord(in_size);
    // With no input buffer the size is still folded in, but no bytes are read.
    if (in) digest_.Add(in, in_size);
    digest_.AddWord(out_size);
    // A local count lets the number of bytes be recorded even when the caller passes no
    // `returned`; it starts at zero in case the inner channel leaves it unset.
    uint32_t count = 0;
    const bool ok = inner_->Control(code, in, in_size, out, out_size, &count);
    if (returned) *returned = count;
    digest_.AddWord(ok);
    digest_.AddWord(count);
    // Only the bytes reported as returned are hashed, since the rest of the buffer holds whatever
    // the caller left there. This relies on count staying within out_size.
    if (ok && out) digest_.Add(out, count);
    // The closing time makes two requests differ when they start together but take different
    // times.
    digest_.AddWord(clock_.PeekUs());
    return ok;
  }
  std::unique_ptr<MemoryWindow> Memory(uint64_t address, uint32_t length) override {
    digest_.Begin('M', clock_.PeekUs());
    digest_.AddWord(address);
    digest_.AddWord(length);
    std::unique_ptr<MemoryWindow> window = inner_->Memory(address, length);
    // Whether mapping succeeded is folded in, not the pointer, whose value may change from run to
    // run.
    digest_.AddWord(window != nullptr);
    if (!window) return nullptr;
    return std::make_unique<TraceWindow>(std::move(window), digest_, clock_);
  }
  uint32_t LastError() const override { return inner_->LastError(); }

 private:
  std::unique_ptr<DriverChannel> inner_;
  TraceDigest& digest_;
  sim::SimClock& clock_;
};

// Borrows the inner ports, unlike the window and channel wrappers, which own what they wrap.
class TracePorts : public PortIo {
 public:
  TracePorts(PortIo& inner, TraceDigest& digest, sim::SimClock& clock)
      : inner_(inner), digest_(digest), clock_(clock) {}
  uint8_t In8(uint16_t port) override { return static_cast<uint8_t>(In(8, port, inner_.In8(port))); }
  uint16_t In16(uint16_t port) override {
    return static_cast<uint16_t>(In(16, port, inner_.In16(port)));
  }
  uint32_t In32(uint16_t port) override { return In(32, port, inner_.In32(port)); }
  void Out8(uint16_t port, uint8_t value) override { Out(8, port, value), inner_.Out8(port, value); }
  void Out16(uint16_t port, uint16_t value) override {
    Out(16, port, value), inner_.Out16(port, value);
  }
  void Out32(uint16_t port, uint32_t value) override {
    Out(32, port, value), inner_.Out32(port, value);
  }

 private:
  // As window reads: noted once made.
  uint32_t In(unsigned bits, uint16_t port, uint32_t value) {
    // Ports have their own kinds, 'i' and 'o', so an access to port 0x10 differs from one to
    // window offset 0x10.
    digest_.Access('i', clock_.PeekUs(), bits, port, value);
    return value;
  }
  void Out(unsigned bits, uint16_t port, uint32_t value) {
    digest_.Access('o', clock_.PeekUs(), bits, port, value);
  }

  PortIo& inner_;
  TraceDigest& digest_;
  sim::SimClock& clock_;
};

// Everything but the devices, the clock and the ports goes straight to
// the simulator's platform.
class Tracing : public Platform {
 public:
  Tracing(sim::SimPlatform& sim, TraceDigest& digest) : sim_(sim), digest_(digest) {}

  uint32_t NowMs() override {
    digest_.Begin('N', Clock().PeekUs());
    const uint32_t now = sim_.NowMs();
    digest_.AddWord(now);
    return now;
  }
  void SleepMs(uint32_t ms) override {
    digest_.Begin('S', Clock().PeekUs());
    // The length is noted before sleeping; the time that passes shows in the start time of the
    // next event.
    digest_.AddWord(ms);
    sim_.SleepMs(ms);
  }
  std::tm LocalTime() override { return sim_.LocalTime(); }
  bool ModulePath(std::string& path) override { return sim_.ModulePath(path); }
  std::string ShortPath(const std::string& path) override { return sim_.ShortPath(path); }
  uint32_t SystemVersion() override { return sim_.SystemVersion(); }
  std::unique_ptr<File> OpenFile(const std::string& path, FileMode mode) override {
    return sim_.OpenFile(path, mode);
  }
  std::unique_ptr<DriverChannel> OpenDevice(const std::string& path, const DeviceOpen& how,
                                            uint32_t& error) override {
    // The 9x path holds the test's temporary directory: its file name alone goes in.
    digest_.Begin('O', Clock().PeekUs());
    // "\\.\vrxprtnt" gives "vrxprtnt". Without a backslash, find_last_of returns npos, and npos +
    // 1 wraps to 0, so the whole path is kept.
    const std::string name = path.substr(path.find_last_of('\\') + 1);
    digest_.Add(name.data(), name.size());
    std::unique_ptr<DriverChannel> channel = sim_.OpenDevice(path, how, error);
    digest_.AddWord(channel != nullptr);
    if (!channel) return nullptr;
    return std::make_unique<TraceChannel>(std::move(channel), digest_, Clock());
  }
  bool OpenServiceManager() override { return sim_.OpenServiceManager(); }
  void CloseServiceManager() override { sim_.CloseServiceManager(); }
  bool CreateKernelService(const std::string& name, const std::string& binary) override {
    return sim_.CreateKernelService(name, binary);
  }
  bool StartService(const std::string& name) override { return sim_.StartService(name); }
  bool StopService(const std::string& name) override { return sim_.StopService(name); }
  bool DeleteService(const std::string& name) override { return sim_.DeleteService(name); }
  bool RegistrySetDword(const std::string& key, const std::string& name, uint32_t value) override {
    return sim_.RegistrySetDword(key, name, value);
  }
  bool DisplayEscape(int32_t code, const void* in, int32_t in_size, void* out,
                     int32_t out_size) override {
    digest_.Begin('D', Clock().PeekUs());
    // The cast keeps a negative code from being sign-extended to 64 bits: -1 goes in as
    // 0xFFFFFFFF. Buffers and the answer are not folded in.
    digest_.AddWord(static_cast<uint32_t>(code));
    return sim_.DisplayEscape(code, in, in_size, out, out_size);
  }
  bool HasDisplayDriverEscape() override { return sim_.HasDisplayDriverEscape(); }
  void ShowMessageBox(void* owner, const std::string& text, const std::string& title,
                      MessageIcon icon) override {
    sim_.ShowMessageBox(owner, text, title, icon);
  }
  std::string SystemErrorText(uint32_t code) override { return sim_.SystemErrorText(code); }
  PortIo* Ports() override {
    PortIo* ports = sim_.Ports();
    if (!ports) return nullptr;
    // Built once and kept, so later calls return the same pointer, owned by this platform. It
    // stays bound to the ports seen on the first call.
    if (!ports_) ports_ = std::make_unique<TracePorts>(*ports, digest_, Clock());
    return ports_.get();
  }
  std::string LinuxPciRoot() override { return sim_.LinuxPciRoot(); }
  std::unique_ptr<AdapterClaim> LockAdapter(bool& busy) override { return sim_.LockAdapter(busy); }
  void CallFinished() override { sim_.CallFinished(); }

 private:
  sim::SimClock& Clock() { return sim_.adapter().clock(); }

  sim::SimPlatform& sim_;
  TraceDigest& digest_;
  std::unique_ptr<PortIo> ports_;
};

}  // namespace

std::unique_ptr<Platform> TracePlatform(Platform& simulated, TraceDigest& digest) {
  // The cast is needed to reach the adapter's clock; any other kind of Platform makes it throw
  // std::bad_cast.
  return std::make_unique<Tracing>(dynamic_cast<sim::SimPlatform&>(simulated), digest);
}

}  // namespace vrx::test
