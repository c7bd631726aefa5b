// The simulated platform: devices by path, the display escape, the clock,
// ports, and the ROM written back to its file.
#include <gtest/gtest.h>

#include "platform/sim_hook.h"
#include "sim/sim_platform.h"
#include "sim_fixtures.h"
#include "support/fake_platform.h"

namespace vrx::sim::testing {
namespace {

// A SimPlatform over a fake base and a RAM-backed adapter. Tests reach the base and the adapter
// directly to see what the platform did with them.
struct Rig {
  explicit Rig(BoardConfig board = {}) : hw(board) {
    // TestAdapter took the board by value and switched only its own copy to the virtual clock, so
    // the copy that goes to SimPlatform needs the same setting.
    board.clock_virtual = true;
    platform = std::make_unique<SimPlatform>(base, board, hw.adapter);
  }
  // The platform is built from both base and hw; declared after them, it is also destroyed before
  // them.
  test::FakePlatform base;
  TestAdapter hw;
  std::unique_ptr<SimPlatform> platform;
};

BoardConfig Board9x() {
  BoardConfig b;
  b.os = DriverOs::k9x;
  return b;
}

TEST(SimPlatform, OpensTheDriverOfTheBoardsFamily) {
  DeviceOpen how;
  uint32_t error = 0;
  Rig nt;
  EXPECT_TRUE(nt.platform->OpenDevice("\\\\.\\vrxprtnt", how, error));
  // The driver name matches whatever its letter case.
  EXPECT_TRUE(nt.platform->OpenDevice("\\\\.\\VRXPRTNT", how, error));
  EXPECT_FALSE(nt.platform->OpenDevice("\\\\.\\C:\\VRX\\VRXPRT9X.VXD", how, error));
  EXPECT_EQ(error, 2u);
  // On Windows the top bit of the version word is clear for the NT family and set for 9x, which is
  // what callers use to choose a driver.
  EXPECT_EQ(nt.platform->SystemVersion() & 0x80000000u, 0u);
  EXPECT_EQ(nt.platform->Ports(), nullptr);

  Rig w9x(Board9x());
  // Cleared so that the 2 checked below must come from the refused 9x open and not from the NT one
  // above.
  error = 0;
  EXPECT_TRUE(w9x.platform->OpenDevice("\\\\.\\C:\\PROGRA~1\\VRX\\VRXPRT9X.VXD", how, error));
  EXPECT_FALSE(w9x.platform->OpenDevice("\\\\.\\vrxprtnt", how, error));
  EXPECT_EQ(error, 2u);
  // The driver file name has to end the path; a longer name that merely contains it is refused.
  EXPECT_FALSE(w9x.platform->OpenDevice("\\\\.\\C:\\VRX\\VRXPRT9X.VXD.OLD", how, error));
  EXPECT_NE(w9x.platform->SystemVersion() & 0x80000000u, 0u);
  ASSERT_NE(w9x.platform->Ports(), nullptr);
  // It must be the adapter's own port object, so that port accesses made through the platform
  // reach the same simulated device as its memory and configuration accesses.
  EXPECT_EQ(w9x.platform->Ports(), &w9x.hw.adapter->ports());

  // The device it answers with speaks that family's protocol.
  auto channel = w9x.platform->OpenDevice("\\\\.\\C:\\VRX\\VRXPRT9X.VXD", how, error);
  std::vector<uint8_t> out(48);
  uint32_t n = 0;
  ASSERT_TRUE(channel->Control(1, nullptr, 0, out.data(), 48, &n));
  EXPECT_EQ(Get16(out, 0), 0x7A10);
}

TEST(SimPlatform, ServiceManagerCallsSucceedAndAreRecorded) {
  Rig r;
  EXPECT_TRUE(r.platform->OpenServiceManager());
  EXPECT_TRUE(r.platform->DeleteService("VRXPRTNT"));
  EXPECT_TRUE(r.platform->CreateKernelService("VRXPRTNT", "C:\\VRX\\VRXPRTNT.SYS"));
  EXPECT_TRUE(r.platform->StartService("VRXPRTNT"));
  EXPECT_TRUE(r.platform->StopService("VRXPRTNT"));
  r.platform->CloseServiceManager();
  // Every call adds one line in call order, opening and closing included, so a caller's whole
  // install sequence can be compared at once.
  EXPECT_EQ(r.platform->service_log(),
            (std::vector<std::string>{"open", "delete VRXPRTNT",
                                      "create VRXPRTNT C:\\VRX\\VRXPRTNT.SYS", "start VRXPRTNT",
                                      "stop VRXPRTNT", "close"}));
}

TEST(SimPlatform, EscapeAnswersTheKeyPathRequest) {
  Rig r;
  // Four words make 16 bytes, and the first word states that size; the request is refused when it
  // says 12.
  std::vector<uint8_t> in = Words({16, 0x110004, 0, 0});
  // The 0xEE fill shows which bytes the escape wrote. The reply buffer states its own size in its
  // first word too.
  std::vector<uint8_t> out(1288, 0xEE);
  Put32(out, 0, 1288);
  ASSERT_TRUE(r.platform->DisplayEscape(0x7306, in.data(), 16, out.data(), 1288));
  const char expected[] = "System\\CurrentControlSet\\Services\\Kqz2\\Device0";
  EXPECT_EQ(Get32(out, 0), 1288u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.data() + 4)), expected);
  // sizeof counts the terminator: the path has 46 characters, so the zero sits at offset 50 and
  // offset 51 must still hold the fill.
  EXPECT_EQ(out[4 + sizeof expected - 1], 0);
  EXPECT_EQ(out[4 + sizeof expected], 0xEE);

  struct Bad {
    const char* what;
    int32_t code;
    std::vector<uint8_t> in;
  };
  const Bad bad[] = {
      {"other escape", 0x7307, Words({16, 0x110004, 0, 0})},
      {"size field 12", 0x7306, Words({12, 0x110004, 0, 0})},
      {"other request", 0x7306, Words({16, 0x110005, 0, 0})},
  };
  for (const Bad& b : bad) {
    std::vector<uint8_t> o(1288, 0xEE);
    EXPECT_FALSE(r.platform->DisplayEscape(b.code, b.in.data(), 16, o.data(), 1288)) << b.what;
    // The path would start at byte 4, so the surviving fill shows that a refused request put no
    // text there.
    EXPECT_EQ(o[4], 0xEE) << b.what;
  }
  // The sizes passed as arguments count as well: an 8-byte input and a 20-byte output are both too
  // short, even though the buffers behind them are full-sized.
  EXPECT_FALSE(r.platform->DisplayEscape(0x7306, in.data(), 8, out.data(), 1288));
  EXPECT_FALSE(r.platform->DisplayEscape(0x7306, in.data(), 16, out.data(), 20));
}

TEST(SimPlatform, VirtualClockMovesOnSleepAndReads) {
  Rig r;
  r.base.now_ms = 777;
  uint32_t start = r.platform->NowMs();
  r.platform->SleepMs(5000);
  EXPECT_EQ(r.platform->NowMs() - start, 5000u);
  // Reading alone lets a polling loop reach its deadline.
  uint32_t t = r.platform->NowMs();
  int reads = 0;
  while (r.platform->NowMs() - t < 2 && reads < 10000) ++reads;
  // The cap of 10000 turns a clock that stands still into a failure instead of an endless loop. At
  // about one microsecond a read, 2 ms takes some 2000 reads, well below it.
  EXPECT_LT(reads, 10000);
  EXPECT_EQ(r.base.now_ms, 777u);  // the base clock is left alone
}

TEST(SimClock, RealClockFollowsTheBase) {
  test::FakePlatform base;
  base.now_ms = 1234;
  SimClock clock(&base, false);
  EXPECT_EQ(clock.NowUs(), 1234000u);
  // Charging an access adds nothing on a real clock: the time stays at 1234 ms until the base
  // itself moves.
  clock.ChargeAccess();
  EXPECT_EQ(clock.NowMs(), 1234u);
  // The argument is in microseconds: 2500 becomes 3 ms, taking the base from 1234 to 1237.
  clock.Sleep(2500);  // rounds up to whole milliseconds on the base
  EXPECT_EQ(base.now_ms, 1237u);

  SimClock virt(nullptr, true);
  uint64_t a = virt.NowUs();
  virt.ChargeAccess();
  virt.Sleep(100);
  // One microsecond for the charged access, 100 slept and one for a reading of the clock itself,
  // 102 in all.
  EXPECT_EQ(virt.NowUs() - a, 1 + 100 + 1u);
}

TEST(SimPlatform, PersistsTheRomWhenItChanged) {
  ScratchDir dir;
  std::vector<uint8_t> original = SignedRom();
  BoardConfig board;
  board.persist = true;
  board.rom_path = dir.Write("board.rom", original);
  test::FakePlatform base;
  // The device starts with the same bytes as the file, so the first CallFinished finds no
  // difference to save.
  TestAdapter hw(board, original);
  SimPlatform platform(base, board, hw.adapter);

  platform.CallFinished();  // unchanged: the file is not rewritten
  EXPECT_EQ(base.opened_files.size(), 0u);
  // The call is still passed on to the base when there is nothing to write.
  EXPECT_EQ(base.calls_finished, 1);

  hw.rom->WindowWrite(0x100, 0x42);
  platform.CallFinished();
  std::vector<uint8_t> expected = original;
  expected[0x100] = 0x42;
  EXPECT_EQ(dir.Read("board.rom"), expected);

  // With the file gone, another write would bring it back, which makes a needless save visible.
  std::filesystem::remove(board.rom_path);
  platform.CallFinished();  // nothing changed since the last write
  EXPECT_FALSE(std::filesystem::exists(board.rom_path));
}

TEST(SimPlatform, WithoutPersistTheFileIsLeftAlone) {
  ScratchDir dir;
  std::vector<uint8_t> original = SignedRom();
  BoardConfig board;
  // persist keeps its default here; the changed byte must stay in the device and never reach the
  // file.
  board.rom_path = dir.Write("board.rom", original);
  test::FakePlatform base;
  TestAdapter hw(board, original);
  SimPlatform platform(base, board, hw.adapter);
  hw.rom->WindowWrite(0x100, 0x42);
  platform.CallFinished();
  EXPECT_EQ(dir.Read("board.rom"), original);
}

TEST(CreateSimulatedPlatform, BuildsTheBoardWithItsFlashPart) {
  ScratchDir dir;
  // The board file lies in b/ and names ../rom/start.rom, so the ROM is found only if the path is
  // taken relative to the board file's directory.
  dir.Write("rom/start.rom", SignedRom());
  std::string path = dir.Write("b/serial.board",
                               "device_id 0x7A20\nrom_type 11\nflash st-m25p10\n"
                               "rom ../rom/start.rom\nclock virtual\ntiming none\n");
  test::FakePlatform base;
  std::string error;
  std::unique_ptr<Platform> platform = CreateSimulatedPlatform(base, path, error);
  ASSERT_TRUE(platform) << error;
  uint32_t open_error = 0;
  auto channel = platform->OpenDevice("\\\\.\\vrxprtnt", DeviceOpen{}, open_error);
  ASSERT_TRUE(channel);
  // Asks for configuration register 0x30, the ROM base. The address it returns, without its low
  // flag bits, goes into the next request together with the window size, and that reply is what
  // Memory accepts.
  std::vector<uint8_t> in = Words({0xB10A, 0x30}), out(8);
  uint32_t n;
  ASSERT_TRUE(channel->Control(0x9c406510, in.data(), 8, out.data(), 8, &n));
  uint32_t bar = Get32(out, 0);
  in = Words({bar & ~0xFu, 0x20000});
  ASSERT_TRUE(channel->Control(0x9c406518, in.data(), 8, out.data(), 4, &n));
  auto window = channel->Memory(Get32(out, 0), 0x20000);
  // Bytes 0x55 and 0xAA read as one little-endian word give 0xAA55. The marker in the last byte
  // shows that the full 128 KiB is mapped.
  EXPECT_EQ(window->Read16(0), 0xAA55);
  EXPECT_EQ(window->Read8(0x1FFFF), 0x5A);

  std::string bad = dir.Write("b/bad.board", "rom_type 11\n\nflash st-m99\n");
  EXPECT_FALSE(CreateSimulatedPlatform(base, bad, error));
  EXPECT_EQ(error.rfind(bad + ":3: ", 0), 0u) << error;
}

TEST(SampleBoards, EveryOneLoads) {
  std::filesystem::path boards = std::filesystem::path(VRX_SOURCE_DIR) / "data" / "boards";
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(boards)) {
    if (entry.path().extension() != ".board") continue;
    ++count;
    test::FakePlatform base;
    std::string error;
    auto platform = CreateSimulatedPlatform(base, entry.path().string(), error);
    EXPECT_TRUE(platform) << error;
    if (!platform) continue;
    // The factory returns the base type; the cast relies on it having built a SimPlatform and
    // gives access to the parsed board.
    auto& sim = static_cast<SimPlatform&>(*platform);
    EXPECT_EQ(sim.board().vendor_id, 0x1E5A) << entry.path();
    EXPECT_TRUE(sim.board().clock_virtual) << entry.path();
  }
  // Without this, a directory holding no board files would pass with nothing checked.
  EXPECT_GT(count, 0);
}

}  // namespace
}  // namespace vrx::sim::testing
