// Simulated time of one whole flash (operation 2) of a 127.5 KiB image on
// each datasheet-timed sample board, against the time the part itself was
// busy and the waits the library is told to make (the settle after opening
// the ROM window, the parallel protection test's pause). What is left is
// window and register traffic that cannot overlap the part's busy time.
// Counters: virtual_s, chip_busy_s, spec_delay_s and their ratio.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "core/context.h"
#include "entry/diag_call.h"
#include "platform/portable_platform.h"
#include "platform/sim_hook.h"
#include "sim/sim_platform.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kImageLength = 255 * 512;

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The sample image's header and PCI data, a varied pattern after it, the
// largest length byte and a fixed checksum; `flip` complements the pattern
// so that the part's old contents differ from the new image everywhere.
std::vector<uint8_t> Image(const std::vector<uint8_t>& sample, bool flip) {
  std::vector<uint8_t> image(kImageLength, 0);
  std::copy(sample.begin(), sample.begin() + 0x200, image.begin());
  for (uint32_t i = 0x200; i < kImageLength - 1; ++i)
    image[i] = static_cast<uint8_t>((i * 13 + (i >> 8)) ^ (flip ? 0xFF : 0x00));
  image[2] = kImageLength / 512;
  uint8_t sum = 0;
  for (uint32_t i = 0; i < kImageLength - 1; ++i) sum = static_cast<uint8_t>(sum + image[i]);
  image[kImageLength - 1] = static_cast<uint8_t>(-sum);
  return image;
}

// The sample board with its ROM replaced; every other line as shipped.
std::string Board(const std::string& sample_board) {
  std::istringstream in(sample_board);
  std::string line, out;
  while (std::getline(in, line)) {
    if (line.rfind("rom ", 0) == 0 || line.rfind("persist", 0) == 0) continue;
    out += line + "\n";
  }
  return out + "rom old.rom\npersist 0\n";
}

void SimulatedTime(benchmark::State& state, const char* board_name) {
  const fs::path source = VRX_SOURCE_DIR;
  const fs::path dir = fs::temp_directory_path() / ("vrx-time-bench-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const std::string sample = ReadText(source / "data/images/sample-7a10.rom");
  const std::vector<uint8_t> sample_bytes(sample.begin(), sample.end());
  WriteFile(dir / "old.rom", Image(sample_bytes, true));
  WriteFile(dir / "new.rom", Image(sample_bytes, false));
  const std::string config = ReadText(source / "data/VRXVBIOS.CFG");
  WriteFile(dir / "VRXVBIOS.CFG", std::vector<uint8_t>(config.begin(), config.end()));
  const std::string board = Board(ReadText(source / "data/boards" / board_name));
  WriteFile(dir / "test.board", std::vector<uint8_t>(board.begin(), board.end()));
  setenv("VRXVBIOS_HOME", dir.c_str(), 1);

  double virtual_s = 0, chip_s = 0, delay_s = 0;
  for (auto _ : state) {
    auto system = vrx::CreateSystemPlatform();
    std::string error;
    auto simulated = vrx::CreateSimulatedPlatform(*system, (dir / "test.board").string(), error);
    if (!simulated) {
      state.SkipWithError(error.c_str());
      break;
    }
    vrx::sim::SimClock& clock = static_cast<vrx::sim::SimPlatform&>(*simulated).adapter().clock();
    vrx::Context ctx(*simulated);
    auto request = std::make_unique<DiagRequest>();
    auto reply = std::make_unique<DiagReply>();
    std::memset(request.get(), 0, sizeof *request);
    std::memset(reply.get(), 0, sizeof *reply);
    request->operation = 2;
    request->source = 1;
    std::strncpy(request->image_path, (dir / "new.rom").c_str(), sizeof request->image_path - 1);

    const uint64_t start = clock.NowUs();
    const uint64_t busy = clock.chip_busy_us();
    const uint64_t slept = clock.slept_us();
    const int16_t status = vrx::RunDiag(ctx, nullptr, request.get(), reply.get());
    if (status != 0) {
      state.SkipWithError(reply->message);
      break;
    }
    virtual_s = static_cast<double>(clock.NowUs() - start) / 1e6;
    chip_s = static_cast<double>(clock.chip_busy_us() - busy) / 1e6;
    delay_s = static_cast<double>(clock.slept_us() - slept) / 1e6;
  }
  state.counters["virtual_s"] = virtual_s;
  state.counters["chip_busy_s"] = chip_s;
  state.counters["spec_delay_s"] = delay_s;
  state.counters["ratio"] = chip_s + delay_s > 0 ? virtual_s / (chip_s + delay_s) : 0;
  std::error_code ignored;
  fs::remove_all(dir, ignored);
}

BENCHMARK_CAPTURE(SimulatedTime, St, "st-m25p10.board")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SimulatedTime, Atmel, "atmel-at25f1024.board")
    ->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SimulatedTime, GenericSerial, "nx25f011b.board")
    ->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SimulatedTime, BytePart, "sst39sf010a-straight.board")
    ->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SimulatedTime, PageWritePart, "at29c010a.board")
    ->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
