/*
 * Runs the simulated parallel flash parts through their command sequences and checks what the
 * window reads back and what the contents hold. One table of parts feeds three parameterized
 * suites: one over every part, one over the byte-program parts and one over the page-write parts;
 * plain tests add injected faults, the factory and the longer timings. A test fills in options,
 * builds a SimFlash from them and lets a JedecHost send the commands. With datasheet timing on, an
 * operation lasts until the test has slept long enough on the virtual clock; with it off, results
 * are expected at the next read.
 */
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "flash_hosts.h"

namespace vrx::test {
namespace {

// The parallel parts with their published IDs and times.
struct ParallelCase {
  const char* model;
  uint16_t id;            // manufacturer | device << 8
  bool page_write;
  uint64_t program_us;    // byte program, or the page write cycle
  uint64_t erase_us;      // chip erase (byte-program parts)
  bool unloaded_erased;   // page-write parts: bytes not loaded become 0xFF
};

// The suites pick their parts by position: rows 0 to 2 are byte-program parts and rows 3 to 5
// page-write parts. A new row has to go into its own group, and the bounds in the instantiations
// below have to move with it.
const ParallelCase kParallelCases[] = {
    {"sst39sf010a", 0xB5BF, false, 14, 70'000, false},
    {"am29f010", 0x2001, false, 15, 1'000'000, false},
    {"at49f010", 0x171F, false, 50, 10'000'000, false},
    {"at29c010a", 0xD51F, true, 10'000, 0, false},
    {"w29ee011", 0xC1DA, true, 10'000, 0, true},
    {"sst29ee010", 0x07BF, true, 5'000, 0, false},
};

// Whatever is not set here keeps its default. Contents, protection and faults are set by the tests
// before SimFlash is built, because the device is created from the options at that point.
sim::RomDeviceOptions Options(const char* model, bool swapped = false, bool timed = false) {
  sim::RomDeviceOptions options;
  options.model = model;
  options.wiring_swapped = swapped;
  options.timing_datasheet = timed;
  return options;
}

// GoogleTest allows only letters, digits and underscores in a parameter name, so the dash has to
// go.
std::string TestName(const char* model) {
  std::string name = model;
  for (char& ch : name) if (ch == '-') ch = '_';
  return name;
}

class ParallelModels : public ::testing::TestWithParam<ParallelCase> {};

TEST_P(ParallelModels, IdReadsStraightAndThroughSwappedTables) {
  const ParallelCase& c = GetParam();
  for (bool swapped : {false, true}) {
    // Part and host get the same wiring, so the swaps cancel out and the ID is the same either
    // way.
    sim::RomDeviceOptions options = Options(c.model, swapped);
    options.contents = {0x55, 0xAA};
    SimFlash flash(options);
    JedecHost host(*flash.device, swapped);
    EXPECT_EQ(host.ReadId(), c.id) << (swapped ? "swapped" : "straight");
    EXPECT_EQ(host.Read(0), 0x55) << "ID mode was left";
    EXPECT_EQ(host.Read(1), 0xAA);
  }
}

TEST_P(ParallelModels, StraightCommandsMissTheSwappedPart) {
  const ParallelCase& c = GetParam();
  sim::RomDeviceOptions options = Options(c.model, true);
  options.contents = {0x55, 0xAA};
  SimFlash flash(options);
  JedecHost straight(*flash.device, false);
  // The unlock writes arrive at the wrong addresses, so the part never enters ID mode and returns
  // its data: 0x55 as the low byte and 0xAA as the high one.
  EXPECT_EQ(straight.ReadId(), 0xAA55);
  EXPECT_EQ(flash.device->Contents()[0], 0x55);
}

TEST_P(ParallelModels, PlainWritesAreIgnoredWhenProtected) {
  const ParallelCase& c = GetParam();
  sim::RomDeviceOptions options = Options(c.model);
  options.contents = Filled(0x400, 0x5A);
  SimFlash flash(options);
  // Steps of 3 from 0 hit each offset checked below: 0x3FC is 3 * 340 and 0x3FF is 3 * 341. Every
  // bit of 0xA5 differs from 0x5A, so a store that got through would show.
  for (uint32_t offset = 0; offset < 0x400; offset += 3) flash.device->WindowWrite(offset, 0xA5);
  EXPECT_EQ(flash.device->Contents()[0], 0x5A);
  EXPECT_EQ(flash.device->Contents()[0x3FF], 0x5A);
  EXPECT_EQ(flash.device->Contents()[0x3FC], 0x5A);
}

TEST_P(ParallelModels, StartsErasedAndIsNotSerial) {
  SimFlash flash(Options(GetParam().model));
  EXPECT_FALSE(flash.device->is_serial());
  EXPECT_EQ(flash.device->Contents(), Filled(0x20000, 0xFF));
}

INSTANTIATE_TEST_SUITE_P(Parts, ParallelModels, ::testing::ValuesIn(kParallelCases),
                         [](const auto& info) { return TestName(info.param.model); });

class BytePrograms : public ::testing::TestWithParam<ParallelCase> {};

TEST_P(BytePrograms, ProgramOnlyClearsBitsAndEraseSetsThemAgain) {
  const ParallelCase& c = GetParam();
  for (bool swapped : {false, true}) {
    sim::RomDeviceOptions options = Options(c.model, swapped);
    options.contents = Filled(0x20000, 0xF0);
    SimFlash flash(options);
    JedecHost host(*flash.device, swapped);
    host.ProgramByte(0x1234, 0x3C);
    // Programming can only turn ones into zeros: 0xF0 & 0x3C is 0x30.
    EXPECT_EQ(host.Read(0x1234), 0x30);
    EXPECT_EQ(flash.device->Contents()[0x1234], 0x30) << "contents are the window's view";

    host.ChipErase();
    host.ProgramByte(0x1FFFF, 0x3C);
    // 0x5555 is also an unlock address; right after the program command a store there must count
    // as data.
    host.ProgramByte(0x5555, 0x00);
    std::vector<uint8_t> expected = Filled(0x20000, 0xFF);
    expected[0x1FFFF] = 0x3C;
    expected[0x5555] = 0x00;
    // Comparing the whole array also catches bytes that were changed by mistake.
    EXPECT_EQ(flash.device->Contents(), expected) << (swapped ? "swapped" : "straight");
  }
}

TEST_P(BytePrograms, DataPollingUntilTheProgramEnds) {
  const ParallelCase& c = GetParam();
  SimFlash flash(Options(c.model, false, true));
  JedecHost host(*flash.device, false);
  // No contents are given, so the part starts at 0xFF and the byte programs without an erase.
  host.ProgramByte(0x40, 0x12);
  const uint8_t first = host.Read(0x40);
  const uint8_t second = host.Read(0x40);
  EXPECT_EQ(first & 0x80, 0x80) << "DQ7 is the complement of bit 7 of 0x12";
  EXPECT_EQ((first ^ second) & 0x40, 0x40) << "DQ6 toggles";
  host.ProgramByte(0x41, 0x00);  // ignored while busy
  // The extra 5 us puts the read clearly past the end of the program time.
  flash.clock.Sleep(c.program_us + 5);
  EXPECT_EQ(host.Read(0x40), 0x12);
  EXPECT_EQ(host.Read(0x41), 0xFF);
}

TEST_P(BytePrograms, NoIdAnswerDuringTheErase) {
  const ParallelCase& c = GetParam();
  SimFlash flash(Options(c.model, false, true));
  JedecHost host(*flash.device, false);
  host.ChipErase();
  // A busy part takes no commands, so the ID sequence is dropped and the two reads return polling
  // bytes.
  EXPECT_NE(host.ReadId(), c.id);
  flash.clock.Sleep(c.erase_us);
  EXPECT_EQ(host.ReadId(), c.id);
}

// The end pointer is exclusive: this takes rows 0, 1 and 2.
INSTANTIATE_TEST_SUITE_P(Parts, BytePrograms, ::testing::ValuesIn(kParallelCases, kParallelCases + 3),
                         [](const auto& info) { return TestName(info.param.model); });

class PageWrites : public ::testing::TestWithParam<ParallelCase> {};

TEST_P(PageWrites, UnlockedLoadReplacesThePage) {
  const ParallelCase& c = GetParam();
  sim::RomDeviceOptions options = Options(c.model);
  options.contents = Filled(0x400, 0x00);
  SimFlash flash(options);
  JedecHost host(*flash.device, false);
  host.LoadPage(0x100, Filled(128, 0xA5));
  EXPECT_EQ(host.Read(0x100), 0xA5) << "bits can be set: no erase step";
  EXPECT_EQ(host.Read(0x17F), 0xA5);
  // A page is 128 bytes, 0x100 to 0x17F here, and the next one must keep its old data.
  EXPECT_EQ(host.Read(0x180), 0x00);

  // Only two bytes of the page at 0x200 are loaded. Depending on the part, 0x202 to 0x27F either
  // become 0xFF or keep their old 0x00; the following page is untouched in both cases.
  host.LoadPage(0x200, {0x11, 0x22});
  EXPECT_EQ(host.Read(0x201), 0x22);
  const uint8_t rest = c.unloaded_erased ? 0xFF : 0x00;
  EXPECT_EQ(host.Read(0x202), rest);
  EXPECT_EQ(host.Read(0x27F), rest);
  EXPECT_EQ(host.Read(0x280), 0x00);
}

TEST_P(PageWrites, UnprotectedPartTakesPlainWritesUntilAnUnlockedWrite) {
  const ParallelCase& c = GetParam();
  sim::RomDeviceOptions options = Options(c.model);
  options.protect = false;
  options.contents = Filled(0x400, 0x00);
  SimFlash flash(options);
  JedecHost host(*flash.device, false);
  flash.device->WindowWrite(0x300, 0x5A);
  EXPECT_EQ(host.Read(0x300), 0x5A);

  host.LoadPage(0x80, {0x01});
  EXPECT_EQ(host.Read(0x80), 0x01);
  // This page was not touched by the two writes above, so a changed byte could only come from this
  // plain store.
  flash.device->WindowWrite(0x381, 0x5A);
  EXPECT_EQ(host.Read(0x381), 0x00) << "the unlocked write turned protection on";
}

TEST_P(PageWrites, WriteStartsAfterTheIdleTime) {
  const ParallelCase& c = GetParam();
  sim::RomDeviceOptions options = Options(c.model, false, true);
  options.contents = Filled(0x400, 0x00);
  SimFlash flash(options);
  JedecHost host(*flash.device, false);

  // Loads half a page, 0x100 to 0x13F, which makes 0x140 the first byte not loaded.
  host.LoadPage(0x100, Filled(64, 0x77));
  flash.clock.Sleep(250);                    // longer than the 200 us load window
  flash.device->WindowWrite(0x140, 0x77);    // too late to be loaded
  const uint8_t polled = host.Read(0x100);
  EXPECT_NE(polled, 0x77) << "busy: data polling, not the data";
  EXPECT_EQ(polled & 0x80, 0x80) << "DQ7 is the complement of bit 7 of 0x77";
  flash.clock.Sleep(c.program_us + 100);
  EXPECT_EQ(host.Read(0x13F), 0x77);
  // The late store of 0x77 is lost, so this byte shows only what the part does with unloaded
  // bytes.
  EXPECT_EQ(host.Read(0x140), c.unloaded_erased ? 0xFF : 0x00);

  // A part left alone finishes on its own time, not from the next access.
  host.LoadPage(0x200, Filled(128, 0x66));
  flash.clock.Sleep(300 + c.program_us + 10);
  EXPECT_EQ(host.Read(0x27F), 0x66);
}

// While the page is being written DQ6 toggles on every read and the part
// takes no command: an ID read sees polling bytes until the write is done.
TEST_P(PageWrites, BusyWriteTogglesAndAnswersNoId) {
  const ParallelCase& c = GetParam();
  SimFlash flash(Options(c.model, false, true));
  JedecHost host(*flash.device, false);
  host.LoadPage(0x100, Filled(128, 0x3C));
  flash.clock.Sleep(300);  // past every part's idle time: the write has begun
  const uint8_t first = host.Read(0x100);
  const uint8_t second = host.Read(0x100);
  EXPECT_EQ((first ^ second) & 0x40, 0x40) << "DQ6 toggles";
  // These polling reads and dropped commands must not disturb the write, whose data is checked at
  // the end.
  EXPECT_NE(host.ReadId(), c.id);
  flash.clock.Sleep(c.program_us);
  EXPECT_EQ(host.ReadId(), c.id);
  EXPECT_EQ(host.Read(0x100), 0x3C);
}

// 170 us between two bytes: past the AT29C010A's 150 us byte-load window
// (its write has begun, so the second byte is lost), inside the W29EE011's
// 200 us one.
TEST(PageWriteLoads, EachPartKeepsItsOwnByteLoadWindow) {
  struct Case { const char* model; bool second_loaded; } cases[] = {
      {"at29c010a", false}, {"w29ee011", true}};
  for (const Case& c : cases) {
    sim::RomDeviceOptions options = Options(c.model, false, true);
    options.contents = Filled(0x200, 0x00);
    SimFlash flash(options);
    JedecHost host(*flash.device, false);
    host.LoadPage(0x100, {0x11});
    flash.clock.Sleep(170);
    flash.device->WindowWrite(0x101, 0x22);
    // 20 ms is twice the 10 ms write cycle of either part, so the reads below see data and not
    // polling bytes.
    flash.clock.Sleep(20'000);
    EXPECT_EQ(host.Read(0x100), 0x11) << c.model;
    EXPECT_EQ(host.Read(0x101), c.second_loaded ? 0x22 : 0x00) << c.model;
  }
}

// Rows 3, 4 and 5, the page-write parts.
INSTANTIATE_TEST_SUITE_P(Parts, PageWrites, ::testing::ValuesIn(kParallelCases + 3, kParallelCases + 6),
                         [](const auto& info) { return TestName(info.param.model); });

TEST(ParallelFaults, StuckBusyKeepsPolling) {
  sim::RomDeviceOptions options = Options("sst39sf010a");
  options.faults.stuck_busy = true;
  SimFlash flash(options);
  JedecHost host(*flash.device, false);
  EXPECT_EQ(host.ReadId(), 0xB5BF) << "idle until an operation starts";
  host.ProgramByte(0, 0x00);
  // 20 seconds against a program time of 14 us: no wait is long enough with this fault.
  flash.clock.Sleep(20'000'000);
  const uint8_t first = host.Read(0);
  EXPECT_NE(first, 0x00);
  // Two reads in a row still differ, so a host that polls for a stable value never sees one.
  EXPECT_NE(first ^ host.Read(0), 0);
}

TEST(ParallelFaults, NoEraseLeavesTheData) {
  sim::RomDeviceOptions options = Options("sst39sf010a");
  options.contents = Filled(16, 0x0F);
  options.faults.no_erase = true;
  SimFlash flash(options);
  JedecHost host(*flash.device, false);
  host.ChipErase();
  // Only the erase fails; without the fault this byte would read 0xFF.
  EXPECT_EQ(host.Read(0), 0x0F);

  // Contents and fault carry over from above; only the model changes.
  options.model = "at29c010a";
  SimFlash page_part(options);
  JedecHost page_host(*page_part.device, false);
  page_host.LoadPage(0, Filled(128, 0xF5));
  // With no erase before the write, bits can only be cleared: 0x0F & 0xF5 is 0x05.
  EXPECT_EQ(page_host.Read(0), 0x05) << "the page's internal erase fails too";
}

TEST(ParallelFaults, BitflipHitsTheWindowOffsetOnEitherWiring) {
  for (bool swapped : {false, true}) {
    sim::RomDeviceOptions options = Options("sst39sf010a", swapped);
    options.faults.bitflip = true;
    // The offset is the one the host uses in the window, whichever cell the swapped address lines
    // select inside the part.
    options.faults.bitflip_offset = 0x2345;
    SimFlash flash(options);
    JedecHost host(*flash.device, swapped);
    host.ProgramByte(0x2345, 0x80);
    host.ProgramByte(0x2346, 0x80);
    // Bit 0 comes back wrong at the chosen offset only: 0x80 reads as 0x81 there, while the next
    // byte is right.
    EXPECT_EQ(host.Read(0x2345), 0x81) << (swapped ? "swapped" : "straight");
    EXPECT_EQ(host.Read(0x2346), 0x80);
    host.ProgramByte(0x2345, 0x80);
    EXPECT_EQ(host.Read(0x2345), 0x81) << "reprogramming does not repair it";
  }
}

TEST(ParallelFaults, IgnoreProtectLetsPlainWritesLand) {
  sim::RomDeviceOptions options = Options("at29c010a");
  // Protection stays at its default; the fault alone lets a store without an unlock sequence
  // through.
  options.faults.ignore_protect = true;
  options.contents = Filled(16, 0x00);
  SimFlash flash(options);
  flash.device->WindowWrite(3, 0xC3);
  EXPECT_EQ(flash.device->WindowRead(3), 0xC3);
}

TEST(RomDeviceFactory, NoneUnknownAndOversized) {
  // "none" is a valid model and yields a device whose window floats high, drops stores and has no
  // contents. An unknown name yields no device at all.
  SimFlash none(Options("none"));
  EXPECT_EQ(none.device->WindowRead(0), 0xFF);
  none.device->WindowWrite(0, 0x00);
  EXPECT_EQ(none.device->WindowRead(0), 0xFF);
  EXPECT_TRUE(none.device->Contents().empty());

  sim::SimClock clock(nullptr, true);
  std::string error;
  EXPECT_EQ(sim::CreateRomDevice(Options("st-m25p99"), clock, error), nullptr);
  EXPECT_NE(error.find("st-m25p99"), std::string::npos) << error;

  sim::RomDeviceOptions oversized = Options("st-m25p05");
  // One byte more than the 64 KiB the part holds.
  oversized.contents = Filled(0x10001, 0x00);
  // Emptied so that the message from the unknown model cannot satisfy the check below.
  error.clear();
  EXPECT_EQ(sim::CreateRomDevice(oversized, clock, error), nullptr);
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace vrx::test

namespace vrx::test {
namespace {

// `timing max` and `fault slow` on every parallel part: the chip erase of
// the byte-program parts and the write cycle of the page-write parts last
// the maximum (sim/flash-parts.md), or the typical time times the factor.
TEST(ParallelTiming, MaximumAndSlowStretchEveryPart) {
  struct Case { const char* model; bool page; uint64_t typical_us; uint64_t max_us; } cases[] = {
      {"sst39sf010a", false, 70'000, 100'000}, {"am29f010", false, 1'000'000, 1'500'000},
      {"at49f010", false, 5'000'000, 10'000'000}, {"at29c010a", true, 10'000, 10'000},
      {"w29ee011", true, 10'000, 10'000},        {"sst29ee010", true, 5'000, 7'500}};
  for (const Case& c : cases) {
    for (const bool max : {true, false}) {
      SCOPED_TRACE(std::string(c.model) + (max ? " timing max" : " fault slow 3"));
      sim::RomDeviceOptions options = Options(c.model, false, true);
      options.timing_max = max;
      // Each run stretches time in one way only. For the sst29ee010 that is 7'500 us with the
      // maximum and 3 * 5'000 = 15'000 us with the slow factor.
      options.faults.slow_factor = max ? 1 : 3;
      const uint64_t busy_us = max ? c.max_us : 3 * c.typical_us;
      SimFlash flash(options);
      JedecHost host(*flash.device, false);
      uint64_t wait_us = busy_us;
      if (c.page) {
        host.LoadPage(0x100, Filled(128, 0x00));
        wait_us += 300;  // the write starts once the load has been idle (at most 300 us)
      } else {
        host.Sequence(0x80);
        host.Sequence(0x10);
      }
      // Stops at 95 percent of the busy time. For a page part the write began after the load, so
      // it is certainly still running.
      flash.clock.Sleep(busy_us - busy_us / 20);
      EXPECT_NE(host.Read(0x100), host.Read(0x100)) << "DQ6 toggles while busy";
      // Brings the total to 105 percent of the busy time, plus the idle time for page parts. With
      // a 100'000 us erase that is 95'000 and then 10'000 us.
      flash.clock.Sleep(wait_us - busy_us + busy_us / 10);
      // An idle part returns stored data, so two reads in a row agree.
      EXPECT_EQ(host.Read(0x100), host.Read(0x100)) << "idle again";
    }
  }
}

}  // namespace
}  // namespace vrx::test
