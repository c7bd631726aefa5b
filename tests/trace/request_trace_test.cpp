// The library's requests on every sample board, pinned: a detect, then a
// flash of a whole-part image that differs from the part in every byte.
// Each step's trace (every request, window access, port access, clock look
// and sleep, with its answer and the simulated time around it) is reduced
// to a digest that tests/trace/expected_traces.txt holds; it was taken
// from the library before its request paths were reworked for speed, so a
// rework that changes one request, one answer or one microsecond fails.
//
// VRX_WRITE_TRACES=FILE writes the digests of this build into FILE instead
// of comparing them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "sim/sim_platform.h"
#include "support/sim_fixture.h"
#include "trace/sample_board.h"
#include "trace/trace_platform.h"

namespace vrx::test {
namespace {

namespace fs = std::filesystem;

// The ROM's own header and PCI data (so the device matches), a varied
// pattern that is nowhere equal to the part's bytes, the largest length
// the part takes and a fixed checksum.
std::vector<uint8_t> WholePartImage(const SampleBoard& sample) {
  const uint32_t length = (sample.half_size ? 127 : 255) * 512;
  std::vector<uint8_t> image(length, 0);
  std::copy(sample.rom.begin(), sample.rom.begin() + 0x200, image.begin());
  for (uint32_t i = 0x200; i < length - 1; ++i) {
    image[i] = static_cast<uint8_t>(i * 13 + (i >> 8));
    if (i < sample.rom.size() && image[i] == sample.rom[i]) image[i] ^= 0x5A;
  }
  image[2] = static_cast<uint8_t>(length / 512);
  uint8_t sum = 0;
  for (uint32_t i = 0; i < length - 1; ++i) sum = static_cast<uint8_t>(sum + image[i]);
  image[length - 1] = static_cast<uint8_t>(-sum);
  return image;
}

// What one step ends with, besides its trace.
struct StepEnd {
  int16_t status = 0;
  std::string message;
  uint64_t now_us = 0;
  uint64_t requests = 0;
  uint64_t settle_reads = 0;
  std::vector<uint8_t> part;
};

struct BoardRun {
  std::vector<std::string> digests;  // one line per step
  std::vector<StepEnd> ends;
};

sim::Adapter& AdapterOf(SimBoard& board) {
  return dynamic_cast<sim::SimPlatform&>(board.platform()).adapter();
}

StepEnd EndOf(SimBoard& board, int16_t status, const DiagReply& reply) {
  sim::Adapter& adapter = AdapterOf(board);
  StepEnd end;
  end.status = status;
  end.message = reply.message;
  // The image's path names the board's temporary directory.
  const std::string path = board.Path("new.rom");
  for (size_t at; (at = end.message.find(path)) != std::string::npos;)
    end.message.replace(at, path.size(), "new.rom");
  end.now_us = adapter.clock().PeekUs();
  end.requests = adapter.requests();
  end.settle_reads = adapter.settle_reads();
  end.part = board.PartContents();
  return end;
}

// Runs the steps on `name` (with `extra` board lines); with `traced` every
// request goes through the recording layer, which makes every window store
// on its own.
BoardRun RunSteps(const std::string& name, bool traced, const std::string& extra = "") {
  const SampleBoard sample = LoadSample(kSampleBoards / name);
  TraceDigest digest;
  SimBoardSetup setup;
  setup.board = sample.lines + extra;
  setup.rom = sample.rom;
  PlatformWrap wrap;
  if (traced) wrap = [&](Platform& simulated) { return TracePlatform(simulated, digest); };
  SimBoard board(setup, wrap);
  BoardRun run;
  if (!board.ok()) {
    ADD_FAILURE() << name << ": " << board.error();
    return run;
  }
  EXPECT_TRUE(board.WriteFile("new.rom", WholePartImage(sample)));

  auto step = [&](const char* what, int16_t operation) {
    digest = TraceDigest{};
    auto request = NewRequest(operation);
    request->source = 1;
    const std::string path = board.Path("new.rom");
    std::strncpy(request->image_path, path.c_str(), sizeof request->image_path - 1);
    auto reply = NewReply();
    const int16_t status = board.Run(*request, *reply);
    run.ends.push_back(EndOf(board, status, *reply));
    std::ostringstream line;
    line << name << " " << what << " " << digest.events << " " << std::hex << digest.hash;
    run.digests.push_back(line.str());
  };
  step("detect", 1);
  step("flash", 2);
  return run;
}

std::vector<std::string> SampleBoards() {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(kSampleBoards))
    if (entry.path().extension() == ".board") names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::map<std::string, std::string> ExpectedDigests() {
  std::map<std::string, std::string> expected;
  std::istringstream in(ReadText(fs::path(VRX_SOURCE_DIR) / "tests/trace/expected_traces.txt"));
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    std::string board, step;
    words >> board >> step;
    expected[board + " " + step] = line;
  }
  return expected;
}

TEST(RequestTrace, EverySampleBoardMakesThePinnedRequests) {
  const char* out = std::getenv("VRX_WRITE_TRACES");
  const std::map<std::string, std::string> expected = ExpectedDigests();
  std::ofstream written;
  if (out) written.open(out, std::ios::trunc);
  const std::vector<std::string> boards = SampleBoards();
  ASSERT_GE(boards.size(), 10u);
  for (const std::string& name : boards) {
    for (const std::string& line : RunSteps(name, true).digests) {
      if (out) {
        written << line << "\n";
        continue;
      }
      std::istringstream words(line);
      std::string board, step;
      words >> board >> step;
      const auto it = expected.find(board + " " + step);
      ASSERT_NE(it, expected.end()) << "no pinned trace for " << board << " " << step;
      EXPECT_EQ(line, it->second);
    }
  }
}

// A driver that answers a run of stores at once must leave everything as
// the same stores made one by one: the reply, the part, the simulated
// time, the requests the adapter counted and its settle reads.
TEST(RequestTrace, RunsAnsweredAtOnceEndAsStoresMadeOneByOne) {
  for (const std::string& name : SampleBoards()) {
    const BoardRun one_by_one = RunSteps(name, true);
    const BoardRun at_once = RunSteps(name, false);
    ASSERT_EQ(one_by_one.ends.size(), at_once.ends.size()) << name;
    for (size_t i = 0; i < at_once.ends.size(); ++i) {
      const StepEnd& a = one_by_one.ends[i];
      const StepEnd& b = at_once.ends[i];
      SCOPED_TRACE(name + " step " + std::to_string(i));
      EXPECT_EQ(a.status, b.status);
      EXPECT_EQ(a.message, b.message);
      EXPECT_EQ(a.now_us, b.now_us);
      EXPECT_EQ(a.requests, b.requests);
      EXPECT_EQ(a.settle_reads, b.settle_reads);
      EXPECT_TRUE(a.part == b.part);
    }
  }
}

// A refusal after runs the driver answered at once names the request that
// the same stores made one by one would: every store's settle request of a
// run counts. The 32-bit register read is the settle request; the refused
// one lies in the detect's lock test and in the flash's page copy, after
// runs of them.
TEST(RequestTrace, ARefusalAfterRunsNamesTheSameRequest) {
  for (const char* occurrence : {"44000", "500000"}) {
    const std::string fault = std::string("fault refuse-request 0x9C40648C ") + occurrence + "\n";
    const BoardRun one_by_one = RunSteps("st-m25p10.board", true, fault);
    const BoardRun at_once = RunSteps("st-m25p10.board", false, fault);
    ASSERT_EQ(one_by_one.ends.size(), at_once.ends.size());
    bool refused = false;
    for (size_t i = 0; i < at_once.ends.size(); ++i) {
      SCOPED_TRACE(std::string(occurrence) + " step " + std::to_string(i));
      EXPECT_EQ(one_by_one.ends[i].status, at_once.ends[i].status);
      EXPECT_EQ(one_by_one.ends[i].message, at_once.ends[i].message);
      refused = refused || at_once.ends[i].message.find("refused") != std::string::npos;
    }
    EXPECT_TRUE(refused) << occurrence;
  }
}

}  // namespace
}  // namespace vrx::test
