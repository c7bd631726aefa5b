// Programming a whole 128 KiB part through the RomDevice interface, the way
// a host drives it, with timing none: the cost of the simulated part itself.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "sim/rom_device.h"
#include "sim/sim_clock.h"

namespace {

constexpr uint32_t kSize = 0x20000;

std::vector<uint8_t> Image() {
  std::vector<uint8_t> image(kSize);
  for (uint32_t i = 0; i < kSize; ++i) image[i] = static_cast<uint8_t>(i * 13 + (i >> 8));
  return image;
}

std::unique_ptr<vrx::sim::RomDevice> Create(const char* model, vrx::sim::SimClock& clock) {
  vrx::sim::RomDeviceOptions options;
  options.model = model;
  options.timing_datasheet = false;
  std::string error;
  return vrx::sim::CreateRomDevice(options, clock, error);
}

// Reads the status of the serial part: the opcode 0x05 (read status) goes into bits 16 to 23 of
// register 0x1C4, giving 0x00050000, and the window read fetches the answer. Bit 0 is set while an
// erase or program is in progress.
uint8_t SerialStatus(vrx::sim::RomDevice& device) {
  device.WriteControllerRegister(0x1C0, 0x09000010);
  device.WriteControllerRegister(0x1C4, 0x05u << 16);
  return device.WindowRead(0);
}

// Sends a command that has no data. The opcode is placed first, then the dummy window write
// follows, and the loop holds the caller until both bits of 0x1100 are clear.
void SerialOpcode(vrx::sim::RomDevice& device, uint8_t opcode) {
  device.WriteControllerRegister(0x1C0, 0x09000001);
  device.WriteControllerRegister(0x1C4, uint32_t{opcode} << 16);
  device.WindowWrite(0, 0);
  while (device.ReadControllerRegister(0x1C0) & 0x1100) {
  }
}

void BM_SerialSt128K(benchmark::State& state) {
  const std::vector<uint8_t> image = Image();
  for (auto _ : state) {
    // Building the part is kept out of the measured time, and a new one per iteration means no
    // pass inherits contents or state.
    state.PauseTiming();
    vrx::sim::SimClock clock(nullptr, true);
    auto device = Create("st-m25p10", clock);
    device->SetSerialCommandsEnabled(true);
    state.ResumeTiming();

    // The part drops its write enable after each erase or program, so 0x06 must precede the bulk
    // erase 0xC7 here and each page below.
    SerialOpcode(*device, 0x06);
    SerialOpcode(*device, 0xC7);
    while (SerialStatus(*device) & 0x01) {
    }
    // 0x20000 / 128 makes 1024 pages, each programmed, waited for and read back before the next.
    for (uint32_t page = 0; page < kSize; page += 128) {
      SerialOpcode(*device, 0x06);
      device->WriteControllerRegister(0x1C0, 0x097F0200);
      for (uint32_t i = 0; i < 128; ++i) device->WindowWrite(page + i, image[page + i]);
      while (SerialStatus(*device) & 0x01) {
      }
      device->WriteControllerRegister(0x1C0, 0x09000000);
      // DoNotOptimize keeps the compiler from discarding reads whose results are not used.
      for (uint32_t i = 0; i < 128; ++i) benchmark::DoNotOptimize(device->WindowRead(page + i));
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kSize);
}
BENCHMARK(BM_SerialSt128K)->Unit(benchmark::kMillisecond);

// The JEDEC unlock sequence: the part accepts a command only after 0xAA at 0x5555 and 0x55 at
// 0x2AAA, in that order.
void JedecCommand(vrx::sim::RomDevice& device, uint8_t command) {
  device.WindowWrite(0x5555, 0xAA);
  device.WindowWrite(0x2AAA, 0x55);
  device.WindowWrite(0x5555, command);
}

void BM_ParallelByte128K(benchmark::State& state) {
  const std::vector<uint8_t> image = Image();
  for (auto _ : state) {
    state.PauseTiming();
    vrx::sim::SimClock clock(nullptr, true);
    auto device = Create("sst39sf010a", clock);
    state.ResumeTiming();

    // Chip erase takes two unlocked commands, 0x80 and then 0x10.
    JedecCommand(*device, 0x80);
    JedecCommand(*device, 0x10);
    for (uint32_t offset = 0; offset < kSize; ++offset) {
      JedecCommand(*device, 0xA0);
      device->WindowWrite(offset, image[offset]);
      // Until a byte is programmed the part does not return its true data, so reading the written
      // value back marks the end. Each byte costs four window writes, 524,288 for the whole part,
      // plus these reads.
      while (device->WindowRead(offset) != image[offset]) {
      }
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kSize);
}
BENCHMARK(BM_ParallelByte128K)->Unit(benchmark::kMillisecond);

}  // namespace
