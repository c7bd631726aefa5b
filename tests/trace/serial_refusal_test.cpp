// A driver that refuses one request before a serial flash first writes to
// its part: for every request of a clean flash up to that write, on every
// serial family, the flash refused at exactly that request fails, names the
// request, and leaves the part byte for byte as it was.
//
// The first write is found from the part's side: the first store into the
// ROM window that the serial controller turns into a chip erase or a page
// transfer (its control word and opcode register as sim/README.md gives
// them), in a clean flash followed request by request.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "sim/sim_platform.h"
#include "support/sim_fixture.h"
#include "trace/sample_board.h"
#include "trace/trace_platform.h"

namespace vrx::test {
namespace {

constexpr uint32_t kControlRegister = 0x1C0;
constexpr uint32_t kOpcodeRegister = 0x1C4;
// Chip erase opcodes: ST M25P10 Bulk Erase, AT25F1024 Chip Erase.
constexpr uint8_t kEraseOpcodes[] = {0xC7, 0x62};

// The requests a clean flash makes before its first write.
class FirstWriteWatcher : public TraceWatcher {
 public:
  explicit FirstWriteWatcher(sim::Adapter& adapter) : adapter_(adapter) {}

  void Request(uint32_t code) override {
    if (!wrote_) codes_.push_back(code);
  }
  void Store(uint32_t) override {
    if (!wrote_ && StartsWrite()) wrote_ = true;
  }
  bool wrote() const { return wrote_; }
  const std::vector<uint32_t>& codes() const { return codes_; }

 private:
  // The control word's low bits in the controller's order: page data, status
  // read, write disable, opcode.
  bool StartsWrite() {
    sim::RomDevice& rom = *adapter_.rom();
    const uint32_t control = rom.ReadControllerRegister(kControlRegister);
    if (control & 0x0200) return true;
    if (control & 0x0012) return false;
    if (!(control & 0x0001)) return false;
    const uint8_t opcode = static_cast<uint8_t>(rom.ReadControllerRegister(kOpcodeRegister) >> 16);
    for (uint8_t erase : kEraseOpcodes)
      if (opcode == erase) return true;
    return false;
  }

  sim::Adapter& adapter_;
  std::vector<uint32_t> codes_;
  bool wrote_ = false;
};

struct SerialBoard {
  const char* name;
  const char* sample;      // in data/boards
  const char* extra = "";  // lines that put another part on the sample's board
};
void PrintTo(const SerialBoard& b, std::ostream* os) { *os << b.name; }

std::string BoardLines(const SerialBoard& b, const SampleBoard& sample) {
  std::string lines = sample.lines + "timing none\n";
  lines += b.extra;
  return lines;
}

const std::vector<uint8_t> kNewImage =
    ReadBytes(std::filesystem::path(VRX_SOURCE_DIR) / "data/images/sample-7a10-v2.rom");

struct Flash {
  bool board_ok = false;
  std::string board_error;
  int16_t status = -1;
  std::string message;
  std::vector<uint8_t> before, after;  // the part's array
};

// One flash of the new image on a fresh board; `watcher` (made for the
// board's adapter) follows it request by request.
Flash RunFlash(const std::string& lines, const std::vector<uint8_t>& rom,
               std::unique_ptr<FirstWriteWatcher>* watcher = nullptr) {
  TraceDigest digest;
  PlatformWrap wrap;
  if (watcher) wrap = [&](Platform& simulated) {
    auto& adapter = dynamic_cast<sim::SimPlatform&>(simulated).adapter();
    *watcher = std::make_unique<FirstWriteWatcher>(adapter);
    digest.watcher = watcher->get();
    return TracePlatform(simulated, digest);
  };
  SimBoard board(SimBoardSetup{lines, rom, std::nullopt}, wrap);
  Flash flash;
  flash.board_ok = board.ok();
  flash.board_error = board.error();
  if (!board.ok()) return flash;
  board.WriteFile("new.rom", kNewImage);
  flash.before = board.PartContents();
  auto request = NewRequest(2);
  request->source = 1;
  std::strncpy(request->image_path, board.Path("new.rom").c_str(), sizeof request->image_path - 1);
  auto reply = NewReply();
  flash.status = board.Run(*request, *reply);
  flash.message = reply->message;
  flash.after = board.PartContents();
  return flash;
}

std::string Hex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", value);
  return text;
}

// The two requests whose refusal the library goes on without (the NT
// device-ID request and the first mapping of the ROM at bring-up): the
// flash does its job.
bool Tolerated(uint32_t code, uint32_t occurrence) {
  return occurrence == 1 && (code == 0x9C4064D8 || code == 0x9C406518);
}

bool FlashedNewImage(const Flash& r) {
  return r.status == 0 && r.after.size() >= kNewImage.size() &&
         std::equal(kNewImage.begin(), kNewImage.end(), r.after.begin());
}

const std::string kRefusedBefore =
    "The access driver refused requests before the ROM was written: what was read through it "
    "cannot be trusted.\nNothing was written.\n";

// Every other refusal: the part as it was, and a text that says why and
// names the request; either the flash's own refusal text, or a call that
// stopped at bring-up or identification (status 2) before any flash.
bool FailedWithNothingWritten(const Flash& r, size_t n, uint32_t code) {
  const std::string names =
      "The access driver refused 1 requests of this call, the first of them request " +
      std::to_string(n) + " (code " + Hex(code) + ",";
  if (r.after != r.before || r.message.find(names) == std::string::npos) return false;
  if (r.status == 2) return r.message.find("written") == std::string::npos;
  return r.status == 1 && r.message.rfind(kRefusedBefore, 0) == 0;
}

class SerialRefusalBeforeFirstWrite : public ::testing::TestWithParam<SerialBoard> {};

TEST_P(SerialRefusalBeforeFirstWrite, FailsAndWritesNothing) {
  const SerialBoard& b = GetParam();
  const SampleBoard sample = LoadSample(kSampleBoards / b.sample);
  const std::string lines = BoardLines(b, sample);

  std::unique_ptr<FirstWriteWatcher> watcher;
  const Flash clean = RunFlash(lines, sample.rom, &watcher);
  ASSERT_TRUE(clean.board_ok) << clean.board_error;
  ASSERT_EQ(clean.status, 0) << clean.message;
  ASSERT_TRUE(watcher && watcher->wrote()) << "the clean flash never wrote";
  const std::vector<uint32_t> codes = watcher->codes();
  ASSERT_GT(codes.size(), 5u);

  std::map<uint32_t, uint32_t> seen;  // occurrences of each code so far
  int failures = 0;
  for (size_t n = 1; n <= codes.size() && failures < 5; ++n) {
    const uint32_t code = codes[n - 1];
    const uint32_t occurrence = ++seen[code];
    const std::string fault =
        "fault refuse-request " + Hex(code) + " " + std::to_string(occurrence) + "\n";
    const Flash r = RunFlash(lines + fault, sample.rom);
    ASSERT_TRUE(r.board_ok) << r.board_error;
    const std::string where = "request " + std::to_string(n) + " of " +
                              std::to_string(codes.size()) + ", " + fault + r.message;
    const bool ok = Tolerated(code, occurrence) ? FlashedNewImage(r)
                                                : FailedWithNothingWritten(r, n, code);
    EXPECT_TRUE(ok) << where;
    if (!ok) ++failures;
  }
}

// After the write the rule is the other way round: the lock test of an
// unprotected part overwrites the start of the part, and its restore must
// put the image back even though the driver refused a request in the test.
TEST(SerialRefusalInTheLockTest, StillLetsTheRestorePutTheImageBack) {
  const SampleBoard sample = LoadSample(kSampleBoards / "st-m25p10.board");
  const std::string lines = sample.lines + "timing none\nprotect off\n";
  auto refusing_read = [&](uint64_t occurrence) {
    return RunFlash(lines + "fault refuse-request 0x9C40648C " + std::to_string(occurrence) + "\n",
                    sample.rom);
  };
  // The first register read refused after programming has ended.
  uint64_t programming = 1, after = 200000;
  while (after - programming > 1) {
    const uint64_t mid = (programming + after) / 2;
    const Flash r = refusing_read(mid);
    ASSERT_TRUE(r.board_ok) << r.board_error;
    (r.message.find("while the ROM was being programmed") != std::string::npos ? programming
                                                                                : after) = mid;
  }
  for (uint64_t occurrence = after + 1; occurrence < after + 50; occurrence += 7) {
    const Flash r = refusing_read(occurrence);
    EXPECT_EQ(r.status, 1) << occurrence;
    EXPECT_NE(r.message.find("CheckLock Error: Serial Flash ROM is not locked."), std::string::npos)
        << occurrence << ": " << r.message;
    EXPECT_TRUE(FlashedNewImage({0, "", 0, "", {}, r.after})) << occurrence << ": " << r.message;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Families, SerialRefusalBeforeFirstWrite,
    ::testing::Values(SerialBoard{"StM25p10", "st-m25p10.board"},
                      SerialBoard{"StM25p10Os9x", "os-9x.board"},
                      SerialBoard{"AtmelAt25f1024", "atmel-at25f1024.board"},
                      SerialBoard{"GenericNx25f011b", "nx25f011b.board"},
                      SerialBoard{"GenericAt45db011", "nx25f011b.board",
                                  "rom_type 10\nflash atmel-at45db011\nreg 0x1C4 0x00D70000\n"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vrx::test
