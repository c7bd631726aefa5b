// The simulator's own looks at the clock (is the controller still shifting,
// is the part still busy, is a page load still open) cost no simulated
// time: only the host's accesses and sleeps move the clock, so a busy time
// is spent by the host alone. The device calls here charge nothing
// themselves, which leaves the clock standing still while it is only looked at.
#include <cstdint>

#include <gtest/gtest.h>

#include "flash_hosts.h"

namespace vrx::test {
namespace {

sim::RomDeviceOptions Timed(const char* model) {
  sim::RomDeviceOptions options;
  options.model = model;
  options.timing_datasheet = true;
  return options;
}

TEST(BookkeepingTime, SerialControllerAndPartAreLookedAtForFree) {
  for (const char* model : {"st-m25p10", "atmel-at25f1024"}) {
    SimFlash flash(Timed(model));
    SerialHost host(*flash.device);
    host.WriteEnable();
    flash.clock.Sleep(10);
    host.WritePage(0, Filled(128, 0x00));
    const uint64_t shifting = flash.clock.PeekUs();
    for (int i = 0; i < 1000; ++i) ASSERT_TRUE(host.ControllerBusy()) << model << " poll " << i;
    EXPECT_EQ(flash.clock.PeekUs(), shifting) << model << ": the controller's busy check";

    flash.clock.Sleep(100);
    const uint64_t programming = flash.clock.PeekUs();
    for (int i = 0; i < 10'000; ++i) ASSERT_EQ(host.Status() & 0x01, 0x01) << model << " poll " << i;
    EXPECT_EQ(flash.clock.PeekUs(), programming) << model << ": the part's busy timer";
  }
}

TEST(BookkeepingTime, ParallelPartsAreLookedAtForFree) {
  SimFlash flash(Timed("sst39sf010a"));
  JedecHost host(*flash.device, false);
  host.ChipErase();
  const uint64_t erasing = flash.clock.PeekUs();
  for (int i = 0; i < 10'000; ++i) host.Read(0);
  EXPECT_EQ(flash.clock.PeekUs(), erasing) << "the erase's busy timer";
}

TEST(BookkeepingTime, PageLoadWindowCountsOnlyTheHostsTime) {
  SimFlash flash(Timed("at29c010a"));
  JedecHost host(*flash.device, false);
  const uint64_t start = flash.clock.PeekUs();
  host.LoadPage(0, Filled(128, 0x12));
  EXPECT_EQ(flash.clock.PeekUs(), start) << "loading a page";
  // The load ends once the part has waited its idle time for another byte;
  // then the page programs and polls toggle until it is written.
  flash.clock.Sleep(300);
  const uint64_t writing = flash.clock.PeekUs();
  const uint8_t first = host.Read(0);
  for (int i = 0; i < 1000; ++i) host.Read(0);
  EXPECT_NE(first, 0x12) << "still writing";
  EXPECT_EQ(flash.clock.PeekUs(), writing) << "the page write's busy timer";
  flash.clock.Sleep(20'000);
  EXPECT_EQ(host.Read(0), 0x12);
}

}  // namespace
}  // namespace vrx::test
