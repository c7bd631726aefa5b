// One whole flash request (operation 2, through RunDiag) on a simulated
// board with timing none and a virtual clock: the library's own cost of
// programming, verifying and checking a 127.5 KiB image, and how many
// access-driver requests it makes per programmed byte.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "core/context.h"
#include "entry/diag_call.h"
#include "platform/portable_platform.h"
#include "platform/sim_hook.h"

namespace {

namespace fs = std::filesystem;

// One more 512-byte block would give a count of 256, which Image() would store in its uint8_t
// length byte as 0.
constexpr uint32_t kImageLength = 255 * 512;  // the largest length byte

// Written as VRXVBIOS.CFG into the bench directory. The adjacent literals join into one string,
// and the strlen at the write keeps the terminating zero out of the file. The ID 7A10 has to agree
// with the one Image() puts into its PCI data.
const char* kConfig =
    "asic 7A10 FFF0 VRX7A1X FFFF 0 0\n"
    "asic_sf 7A10 FFF0 VRX7A1X-SF FFFF 0 0\n"
    "rom B5BF SST39SF010A 20000 0\n";

// Counts the requests that reach the access driver.
class CountingChannel : public vrx::DriverChannel {
 public:
  // Takes over the inner channel but only refers to the counter, so whoever owns the counter must
  // outlive the channel.
  CountingChannel(std::unique_ptr<vrx::DriverChannel> inner, uint64_t& count)
      : inner_(std::move(inner)), count_(count) {}
  bool Control(uint32_t code, const void* in, uint32_t in_size, void* out, uint32_t out_size,
               uint32_t* returned) override {
    // Counted before forwarding, so a request that fails inside the driver counts as well.
    ++count_;
    return inner_->Control(code, in, in_size, out, out_size, returned);
  }
  // The window is handed out unwrapped: reads and writes made through it do not show up in the
  // count.
  std::unique_ptr<vrx::MemoryWindow> Memory(uint64_t address, uint32_t length) override {
    return inner_->Memory(address, length);
  }
  uint32_t LastError() const override { return inner_->LastError(); }

 private:
  std::unique_ptr<vrx::DriverChannel> inner_;
  // Refers to CountingPlatform::requests, so the channels opened through one platform add to one
  // total.
  uint64_t& count_;
};

// The simulated platform with its driver channels counted.
class CountingPlatform : public vrx::Platform {
 public:
  // Borrows the platform; it is not deleted here and must live longer than this wrapper.
  explicit CountingPlatform(vrx::Platform& p) : p_(p) {}
  // Runs on across calls and is not reset; RunFlashBench takes the difference around each RunDiag.
  uint64_t requests = 0;

  uint32_t NowMs() override { return p_.NowMs(); }
  void SleepMs(uint32_t ms) override { p_.SleepMs(ms); }
  std::tm LocalTime() override { return p_.LocalTime(); }
  bool ModulePath(std::string& path) override { return p_.ModulePath(path); }
  std::string ShortPath(const std::string& path) override { return p_.ShortPath(path); }
  uint32_t SystemVersion() override { return p_.SystemVersion(); }
  std::unique_ptr<vrx::File> OpenFile(const std::string& path, vrx::FileMode mode) override {
    return p_.OpenFile(path, mode);
  }
  // The one method that does more than forward: a channel that opens is wrapped so that its
  // requests are counted. A failed open must stay null, with the inner platform's error code left
  // in `error`, because a wrapper around a null channel would look like a successful open and
  // crash on its first request.
  std::unique_ptr<vrx::DriverChannel> OpenDevice(const std::string& path,
                                                 const vrx::DeviceOpen& how,
                                                 uint32_t& error) override {
    auto inner = p_.OpenDevice(path, how, error);
    if (!inner) return nullptr;
    return std::make_unique<CountingChannel>(std::move(inner), requests);
  }
  bool OpenServiceManager() override { return p_.OpenServiceManager(); }
  void CloseServiceManager() override { p_.CloseServiceManager(); }
  bool CreateKernelService(const std::string& name, const std::string& binary) override {
    return p_.CreateKernelService(name, binary);
  }
  bool StartService(const std::string& name) override { return p_.StartService(name); }
  bool StopService(const std::string& name) override { return p_.StopService(name); }
  bool DeleteService(const std::string& name) override { return p_.DeleteService(name); }
  bool RegistrySetDword(const std::string& key, const std::string& name,
                        uint32_t value) override {
    return p_.RegistrySetDword(key, name, value);
  }
  bool DisplayEscape(int32_t code, const void* in, int32_t in_size, void* out,
                     int32_t out_size) override {
    return p_.DisplayEscape(code, in, in_size, out, out_size);
  }
  void ShowMessageBox(void* owner, const std::string& text, const std::string& title,
                      vrx::MessageIcon icon) override {
    p_.ShowMessageBox(owner, text, title, icon);
  }
  std::string SystemErrorText(uint32_t code) override { return p_.SystemErrorText(code); }
  // Passed on as it is, so port accesses are not part of the request count.
  vrx::PortIo* Ports() override { return p_.Ports(); }
  void CallFinished() override { p_.CallFinished(); }

 private:
  vrx::Platform& p_;
};

// A minimal image the header parser accepts: signature, length byte, a PCI
// data structure with our IDs, and a data pattern that differs per variant.
std::vector<uint8_t> Image(uint8_t variant) {
  std::vector<uint8_t> image(kImageLength);
  // The pattern starts at 0x200 to stay clear of the header and PCI data. Adding i >> 8 keeps
  // neighbouring 256-byte blocks from being equal, and the variant shifts each byte by 71: at
  // 0x200, variant 1 gives 0 + 2 + 71 = 73 and variant 2 gives 144.
  for (uint32_t i = 0x200; i < kImageLength; ++i)
    image[i] = static_cast<uint8_t>(i * 13 + (i >> 8) + variant * 71);
  image[0] = 0x55;
  image[1] = 0xAA;
  image[2] = static_cast<uint8_t>(kImageLength / 512);
  // Little-endian pointer to the PCI data structure: 0x00, 0x01 reads as 0x0100, where the "PCIR"
  // signature goes.
  image[0x18] = 0x00;
  image[0x19] = 0x01;
  std::memcpy(&image[0x100], "PCIR", 4);
  // Vendor and device ID, low byte first: 5A 1E is 0x1E5A and 10 7A is 0x7A10, the device named in
  // kConfig.
  image[0x104] = 0x5A;
  image[0x105] = 0x1E;
  image[0x106] = 0x10;
  image[0x107] = 0x7A;
  for (uint32_t i = 0x108; i < 0x200; ++i) image[i] = 0;
  return image;
}

void WriteFile(const fs::path& path, const void* data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// `part_lines` selects the simulated part and must end with a newline, since the remaining board
// lines are appended straight to it.
void RunFlashBench(benchmark::State& state, const std::string& part_lines) {
  // The process ID keeps two benchmark runs at the same time out of each other's files.
  const fs::path dir = fs::temp_directory_path() / ("vrx-flash-bench-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const std::vector<uint8_t> images[2] = {Image(1), Image(2)};
  WriteFile(dir / "VRXVBIOS.CFG", kConfig, std::strlen(kConfig));
  WriteFile(dir / "a.rom", images[0].data(), images[0].size());
  WriteFile(dir / "b.rom", images[1].data(), images[1].size());
  // The part starts out holding the second image, so the first pass, which flashes a.rom, already
  // has different contents to write.
  WriteFile(dir / "rom.bin", images[1].data(), images[1].size());
  const std::string board =
      part_lines + "timing none\nclock virtual\npersist 0\nrom rom.bin\n";
  WriteFile(dir / "test.board", board.data(), board.size());
  // Points the library at the directory just filled; the 1 replaces a value already in the
  // environment.
  setenv("VRXVBIOS_HOME", dir.c_str(), 1);

  // Each object from here to ctx is built on the one before it. Locals are destroyed in reverse
  // order, so the declarations must keep this order.
  auto system = vrx::CreateSystemPlatform();
  std::string error;
  auto simulated = vrx::CreateSimulatedPlatform(*system, (dir / "test.board").string(), error);
  if (!simulated) {
    state.SkipWithError(error.c_str());
    return;
  }
  CountingPlatform counting(*simulated);
  vrx::Context ctx(counting);

  auto request = std::make_unique<DiagRequest>();
  auto reply = std::make_unique<DiagReply>();
  // Zeroes the whole record, so fields this call does not set carry no garbage.
  std::memset(request.get(), 0, sizeof *request);
  request->operation = 2;
  request->source = 1;

  uint64_t requests = 0;
  uint64_t bytes = 0;
  int turn = 0;
  for (auto _ : state) {
    const fs::path file = dir / (turn == 0 ? "a.rom" : "b.rom");
    // Alternates the images, so that each pass programs contents other than those the previous
    // pass left in the part.
    turn ^= 1;
    // Copies at most size - 1 characters; the last byte is still zero from the memset above, so
    // the path stays terminated. strncpy also zero-fills the rest of the field, leaving nothing of
    // a longer earlier path.
    std::strncpy(request->image_path, file.c_str(), sizeof request->image_path - 1);
    std::memset(reply.get(), 0, sizeof *reply);
    const uint64_t before = counting.requests;
    const int16_t status = vrx::RunDiag(ctx, nullptr, request.get(), reply.get());
    requests += counting.requests - before;
    bytes += kImageLength;
    if (status != 0) {
      state.SkipWithError(reply->message);
      break;
    }
  }
  // With no completed call `bytes` is 0, and the check avoids dividing by it.
  state.counters["requests_per_byte"] =
      benchmark::Counter(bytes ? static_cast<double>(requests) / static_cast<double>(bytes) : 0);
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
  // The error_code overload reports a failed cleanup without throwing, so leftovers cannot end the
  // benchmark.
  std::error_code ignored;
  fs::remove_all(dir, ignored);
}

void BM_FlashOperationSt(benchmark::State& state) {
  RunFlashBench(state, "rom_type 11\nflash st-m25p10\n");
}
void BM_FlashOperationBytePart(benchmark::State& state) {
  RunFlashBench(state, "rom_type 4\nflash sst39sf010a\n");
}

BENCHMARK(BM_FlashOperationSt)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FlashOperationBytePart)->Unit(benchmark::kMillisecond);

}  // namespace
