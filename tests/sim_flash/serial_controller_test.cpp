// The serial controller's own behaviour: how long a transfer keeps it busy,
// what a stuck controller does, which opcode reaches the part in each kind
// of transfer, and how a page's stores must arrive.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "flash_hosts.h"

namespace vrx::test {
namespace {

sim::RomDeviceOptions Options(const char* model, bool timed = true) {
  sim::RomDeviceOptions options;
  options.model = model;
  options.timing_datasheet = timed;
  return options;
}

// Microseconds from now until the controller's busy bits clear (each
// reading of the clock costs one as well).
uint64_t BusyFor(SimFlash& flash, SerialHost& host) {
  const uint64_t start = flash.clock.NowUs();
  // The limit ends the loop for a controller that never goes idle: 10'000 sleeps of 1 us make the
  // result at least 10'000, which is the bound StuckController compares with.
  for (int polls = 0; host.ControllerBusy() && polls < 10'000; ++polls) flash.clock.Sleep(1);
  return flash.clock.NowUs() - start;
}

TEST(TransferTime, GrowsWithTheBytesMoved) {
  SimFlash flash(Options("st-m25p10"));
  SerialHost host(*flash.device);
  host.WriteEnable();
  const uint64_t opcode = BusyFor(flash, host);
  host.Control(0x097F0200);
  for (uint32_t i = 0; i < 128; ++i) flash.device->WindowWrite(i, 0x00);
  const uint64_t page = BusyFor(flash, host);
  // 2 us to start, then 4 bytes a microsecond: 1 opcode byte (3 us); opcode,
  // three address bytes and 128 data bytes (35 us).
  EXPECT_LE(opcode, 4u);
  // 132 bytes at 4 a microsecond take 33 us, and the 2 us start makes 35; the upper limit leaves
  // one more for reading the clock.
  EXPECT_GE(page, 33u);
  EXPECT_LE(page, 36u);
}

TEST(TransferTime, PartStartsWhenThePageHasBeenShiftedOut) {
  SimFlash flash(Options("st-m25p10"));
  SerialHost host(*flash.device);
  host.WriteEnable();
  // Lets the 3 us transfer of the enable end first, so that the times below count from the page
  // alone.
  flash.clock.Sleep(10);
  host.WritePage(0, Filled(128, 0x00));
  // Shifting takes 35 us and the program 1.4 ms after that.
  flash.clock.Sleep(35 + 1400 - 10);
  // 10 us before the expected end at 1435 us. A program counted from the first byte shifted would
  // be over at 1400 and fail here; the next check falls 10 us after the end.
  EXPECT_EQ(host.Status() & 0x01, 0x01);
  flash.clock.Sleep(20);
  EXPECT_EQ(host.Status() & 0x01, 0x00);
}

TEST(StuckController, StaysBusyFromTheChosenTransferOn) {
  sim::RomDeviceOptions options = Options("st-m25p10");
  options.faults.controller_stuck = true;
  options.faults.controller_stuck_after = 1;
  SimFlash flash(options);
  SerialHost host(*flash.device);
  EXPECT_FALSE(host.ControllerBusy());
  host.WriteEnable();
  EXPECT_LT(BusyFor(flash, host), 10'000u) << "the first transfer ends";
  host.WritePage(0, Filled(128, 0x00));
  flash.clock.Sleep(60'000'000);
  EXPECT_TRUE(host.ControllerBusy());
  // The long sleep also outlasts the 1.4 ms program, so the array no longer floats and a 0x00 can
  // only be the programmed byte.
  EXPECT_EQ(host.Read(0), 0x00) << "the transfer itself went out";
}

TEST(OpcodeSeen, StatusTransferAnswersOnlyTheStatusOpcode) {
  SimFlash flash(Options("st-m25p10", false));
  SerialHost host(*flash.device);
  // The latch has to be set beforehand: the last check proves that 0x04 was not executed only
  // because an executed one would have turned 0x02 into 0x00.
  host.WriteEnable();
  host.Control(0x09000010);
  host.Opcode(0x06);
  EXPECT_EQ(flash.device->WindowRead(0), 0xFF) << "nothing drives the line for 0x06";
  host.Opcode(0x04);
  EXPECT_EQ(flash.device->WindowRead(0), 0xFF);
  EXPECT_EQ(host.Status(), 0x02) << "a write disable followed by a read is not executed";
}

TEST(OpcodeSeen, WriteDisableTransferSendsTheOpcodeRegister) {
  SimFlash flash(Options("st-m25p10", false));
  SerialHost host(*flash.device);
  host.SendOpcode(0x06, 0x09000002);
  EXPECT_EQ(host.Status(), 0x02) << "write enable, though sent as a write disable";
  host.SendOpcode(0x04, 0x09000002);
  EXPECT_EQ(host.Status(), 0x00);
}

TEST(OpcodeSeen, GenericPartAnswersOnlyItsCode) {
  for (uint8_t other : {0x04, 0x06, 0xD7, 0x9F}) {
    // A new part for each code, so no latch carries over. Both hosts drive this same part, and the
    // one with the right code reads back what the other one's commands did.
    SimFlash flash(Options("nx25f011b", false));
    SerialHost wrong(*flash.device, other);
    wrong.WriteEnable();
    EXPECT_EQ(wrong.Status(), 0xFF) << "nothing answers " << int(other);
    SerialHost right(*flash.device, 0x05);
    EXPECT_EQ(right.Status(), 0x00) << "no enable reached the part with " << int(other);
    right.WriteEnable();
    EXPECT_EQ(right.Status(), 0x10);
    wrong.WriteDisable();
    EXPECT_EQ(right.Status(), 0x10) << int(other);
    right.WriteDisable();
    EXPECT_EQ(right.Status(), 0x00);
  }
}

TEST(PageStores, EachByteLandsAtItsOwnOffset) {
  SimFlash flash(Options("st-m25p10", false));
  SerialHost host(*flash.device);
  std::vector<uint8_t> page(128);
  // Multiplying by an odd number keeps all 128 values distinct even after wrapping (i = 86 gives
  // 258, stored as 2), so a swapped or shifted byte shows.
  for (uint32_t i = 0; i < 128; ++i) page[i] = static_cast<uint8_t>(i * 3);
  host.WriteEnable();
  host.WritePage(0x180, page);
  for (uint32_t i = 0; i < 128; ++i) ASSERT_EQ(host.Read(0x180 + i), page[i]) << i;
}

TEST(PageStores, StoresThatDoNotFollowEachOtherDropThePage) {
  SimFlash flash(Options("st-m25p10", false));
  SerialHost host(*flash.device);
  host.WriteEnable();
  host.Control(0x097F0200);
  for (uint32_t i = 0; i < 128; ++i) flash.device->WindowWrite(0x100, 0x00);  // one offset
  // The number of stores matches the announced 128, so only their repeated offset can make the
  // page fail. A program would also have dropped the latch, hence the status check.
  host.EndTransfer();
  EXPECT_EQ(host.Read(0x100), 0xFF);
  EXPECT_EQ(host.Status(), 0x02) << "nothing was programmed";
}

TEST(BusyPart, ArrayReadsFloatUntilItFinishes) {
  sim::RomDeviceOptions options = Options("st-m25p10");
  options.contents = Filled(0x100, 0xF0);
  SimFlash flash(options);
  SerialHost host(*flash.device);
  host.WriteEnable();
  host.WritePage(0, Filled(128, 0x30));
  EXPECT_EQ(host.Read(0), 0xFF) << "while programming";
  EXPECT_EQ(host.Read(0x80), 0xFF) << "the whole part is busy";
  flash.clock.Sleep(2000);
  // 0xF0 & 0x30 leaves 0x30, while 0x80 lies just past the 128-byte page and keeps its old value.
  // Neither is 0xFF, so the busy reads above cannot be mistaken for data.
  EXPECT_EQ(host.Read(0), 0x30);
  EXPECT_EQ(host.Read(0x80), 0xF0);
}

TEST(Timing, MaximumAndSlowFactorStretchTheBusyTime) {
  struct Case { bool max; uint32_t slow; uint64_t busy_us; } cases[] = {
      {false, 1, 1400}, {true, 1, 5000}, {false, 3, 4200}, {true, 2, 10'000}};
  for (const Case& c : cases) {
    sim::RomDeviceOptions options = Options("st-m25p10");
    options.timing_max = c.max;
    options.faults.slow_factor = c.slow;
    SimFlash flash(options);
    SerialHost host(*flash.device);
    host.WriteEnable();
    host.WritePage(0, Filled(128, 0x00));
    // The slow factor multiplies whichever program time applies, so 2 with the maximum gives 2 *
    // 5000. The 35 us of shifting stay unscaled, and the two checks stand 10 us either side of the
    // end.
    flash.clock.Sleep(35 + c.busy_us - 10);
    EXPECT_EQ(host.Status() & 0x01, 0x01) << c.busy_us;
    flash.clock.Sleep(20);
    EXPECT_EQ(host.Status() & 0x01, 0x00) << c.busy_us;
  }
}

}  // namespace
}  // namespace vrx::test
