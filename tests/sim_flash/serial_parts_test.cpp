/*
 * Runs one set of behaviour tests over a table of serial parts, then checks the controller and the
 * injected faults on single models. Each test builds its own simulated part from options, drives
 * it through a SerialHost, and judges the result by the status byte, array reads or the full
 * contents. The table row supplies opcodes, sizes and times, while small helpers turn the part's
 * family into status bits and page length. Programs and erases need a write enable first unless
 * protection is off or ignored, so the order of the host calls matters throughout.
 */
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "flash_hosts.h"

namespace vrx::test {
namespace {

// Tests branch only on kGeneric or not; ST and ATMEL parts share status bits and page length and
// differ through the opcode and times in their table rows.
enum class Kind { kSt, kAtmel, kGeneric };

// The serial parts with their published figures.
struct SerialCase {
  const char* model;
  Kind kind;
  uint32_t size;
  // Zero for generic parts, whose tests return or continue before an erase would be sent; the same
  // holds for the erase times.
  uint8_t erase_opcode;
  uint64_t page_program_us;  // for one 128-byte (ST/ATMEL) or 256-byte (generic) page
  uint64_t erase_us;
  uint8_t generic_code;  // generic parts: the one code they answer
  // `timing max`: the published maximum where sim/flash-parts.md has one,
  // else 1.5 times the typical time.
  uint64_t max_page_program_us;
  // By the 1.5 rule 1'700'000 becomes 2'550'000; a value off that ratio, such as 4'500'000 for a
  // typical 4'000'000, is a published maximum.
  uint64_t max_erase_us;
};

const SerialCase kSerialCases[] = {
    {"st-m25p10", Kind::kSt, 0x20000, 0xC7, 1400, 1'700'000, 0, 5000, 2'550'000},
    {"st-m25p05", Kind::kSt, 0x10000, 0xC7, 1500, 3'000'000, 0, 2250, 4'500'000},
    {"atmel-at25f1024", Kind::kAtmel, 0x20000, 0x62, 128 * 20, 4'000'000, 0, 128 * 30, 4'500'000},
    {"atmel-at45db011", Kind::kGeneric, 0x20000, 0, 7000, 0, 0xD7, 10'500, 0},
    {"nx25f011b", Kind::kGeneric, 0x20000, 0, 5000, 0, 0x05, 7500, 0},
    {"nexflash", Kind::kGeneric, 0x20000, 0, 5000, 0, 0x05, 7500, 0},
};

uint8_t BusyBit(Kind kind) { return kind == Kind::kGeneric ? 0x80 : 0x01; }
// Both bits can be set together: an ST or ATMEL part that is erasing reads 0x01 | 0x02 = 0x03.
uint8_t EnableBit(Kind kind) { return kind == Kind::kGeneric ? 0x10 : 0x02; }
size_t PageLength(Kind kind) { return kind == Kind::kGeneric ? 256 : 128; }

// Untimed by default, so an operation is over at once and tests that are not about time need no
// sleeps.
sim::RomDeviceOptions Options(const char* model, bool timed = false) {
  sim::RomDeviceOptions options;
  options.model = model;
  options.timing_datasheet = timed;
  return options;
}

// The odd step makes any 256 successive bytes differ, so misplaced data shows: seed 0x11 gives
// 0x11, 0x18, 0x1F and so on.
std::vector<uint8_t> Pattern(size_t size, uint8_t seed) {
  std::vector<uint8_t> data(size);
  for (size_t i = 0; i < size; ++i) data[i] = static_cast<uint8_t>(seed + i * 7);
  return data;
}

class SerialModels : public ::testing::TestWithParam<SerialCase> {};

TEST_P(SerialModels, EnableAndDisableShowInTheStatusByte) {
  const SerialCase& c = GetParam();
  SimFlash flash(Options(c.model));
  SerialHost host(*flash.device, c.generic_code);
  EXPECT_EQ(host.Status(), 0);
  host.WriteEnable();
  EXPECT_EQ(host.Status(), EnableBit(c.kind));
  host.WriteDisable();
  EXPECT_EQ(host.Status(), 0);
}

TEST_P(SerialModels, PageWithoutWriteEnableIsIgnored) {
  const SerialCase& c = GetParam();
  sim::RomDeviceOptions options = Options(c.model);
  // The page at 0x100 falls inside this non-blank area, so zeros programmed by mistake would
  // change the contents.
  options.contents = Pattern(1024, 0x11);
  SimFlash flash(options);
  SerialHost host(*flash.device, c.generic_code);
  host.WritePage(0x100, Filled(PageLength(c.kind), 0x00));
  std::vector<uint8_t> expected = Pattern(1024, 0x11);
  // Contents() covers the whole part, and what the options did not supply reads as erased.
  expected.resize(c.size, 0xFF);
  EXPECT_EQ(flash.device->Contents(), expected);
}

TEST_P(SerialModels, PageProgramFollowsTheFamilyRule) {
  const SerialCase& c = GetParam();
  sim::RomDeviceOptions options = Options(c.model);
  options.contents = Filled(0x400, 0xF0);
  SimFlash flash(options);
  SerialHost host(*flash.device, c.generic_code);
  host.WriteEnable();
  host.WritePage(0x200, Filled(PageLength(c.kind), 0x3C));
  // Erasable parts can only clear bits; generic parts replace the data.
  const uint8_t expected = c.kind == Kind::kGeneric ? 0x3C : 0x30;
  for (size_t i = 0; i < PageLength(c.kind); ++i) ASSERT_EQ(host.Read(0x200 + i), expected) << i;
  // The bytes on either side of the page must survive. The far one is 0x280 or 0x300 depending on
  // the page length, both still inside the 0x400 bytes filled with 0xF0.
  EXPECT_EQ(host.Read(0x1FF), 0xF0);
  EXPECT_EQ(host.Read(0x200 + PageLength(c.kind)), 0xF0);
  // The latch drops after a program, except on generic parts.
  EXPECT_EQ(host.Status(), c.kind == Kind::kGeneric ? EnableBit(c.kind) : 0);
}

TEST_P(SerialModels, ChipEraseNeedsEnableAndTheFamilyOpcode) {
  const SerialCase& c = GetParam();
  sim::RomDeviceOptions options = Options(c.model);
  options.contents = Filled(c.size, 0x00);
  SimFlash flash(options);
  SerialHost host(*flash.device, c.generic_code);

  if (c.kind == Kind::kGeneric) {
    // No erase step: neither family's erase opcode touches the data.
    for (uint8_t opcode : {0xC7, 0x62}) {
      // Enabled before each opcode, so that a missing enable cannot be the reason why the data
      // stays.
      host.WriteEnable();
      host.SendOpcode(opcode);
    }
    EXPECT_EQ(flash.device->Contents(), Filled(c.size, 0x00));
    return;
  }
  // Two attempts that must fail for different reasons: the right opcode without the latch, then
  // the latch with the wrong opcode. Checking the first and last byte covers both ends of the
  // chip.
  host.SendOpcode(c.erase_opcode);  // no write enable
  host.WriteEnable();
  host.SendOpcode(c.erase_opcode == 0xC7 ? 0x62 : 0xC7);  // the other family's opcode
  host.EndTransfer();
  EXPECT_EQ(host.Read(0), 0x00);
  EXPECT_EQ(host.Read(c.size - 1), 0x00);

  // No new enable here: the rejected opcode left the latch set, and this erase relies on it. The
  // erase then drops it, so the final status is 0.
  host.SendOpcode(c.erase_opcode);
  host.EndTransfer();
  EXPECT_EQ(flash.device->Contents(), Filled(c.size, 0xFF));
  EXPECT_EQ(host.Status(), 0);
}

TEST_P(SerialModels, BusyForTheDatasheetTimeOnTheClock) {
  const SerialCase& c = GetParam();
  SimFlash flash(Options(c.model, true));
  SerialHost host(*flash.device, c.generic_code);
  host.WriteEnable();
  host.WritePage(0, Filled(PageLength(c.kind), 0x00));
  EXPECT_EQ(host.Status() & BusyBit(c.kind), BusyBit(c.kind));
  host.WriteEnable();  // ignored while busy
  // The checks stand 100 us either side of the program time. That margin has to absorb the time
  // for shifting the page, about 35 us for 128 bytes, which is not added here.
  flash.clock.Sleep(c.page_program_us - 100);
  EXPECT_EQ(host.Status() & BusyBit(c.kind), BusyBit(c.kind));
  flash.clock.Sleep(200);
  // Zero for the erasable parts also shows that the enable sent while busy was discarded, not held
  // back until the program ended.
  EXPECT_EQ(host.Status(), c.kind == Kind::kGeneric ? EnableBit(c.kind) : 0);

  if (c.kind == Kind::kGeneric) return;
  host.WriteEnable();
  host.SendOpcode(c.erase_opcode);
  flash.clock.Sleep(c.erase_us - 1000);
  // The latch stays set for as long as the erase runs and drops together with the busy bit.
  EXPECT_EQ(host.Status(), BusyBit(c.kind) | EnableBit(c.kind));
  flash.clock.Sleep(2000);
  EXPECT_EQ(host.Status(), 0);
}

// Busy until `busy_us` after the page (or erase) started, not before, not after.
void ExpectBusyFor(SimFlash& flash, SerialHost& host, Kind kind, uint64_t busy_us) {
  // Checks 2% before and 2% after the end: for 2250 us it sleeps 2205, then 90 more to reach 2295.
  // The 45 us margin still covers the 35 us a 128-byte page takes to shift.
  flash.clock.Sleep(busy_us - busy_us / 50);
  EXPECT_EQ(host.Status() & BusyBit(kind), BusyBit(kind)) << busy_us;
  flash.clock.Sleep(busy_us / 25);
  EXPECT_EQ(host.Status() & BusyBit(kind), 0) << busy_us;
}

TEST_P(SerialModels, TimingMaxAndSlowStretchEveryBusyTime) {
  const SerialCase& c = GetParam();
  struct Timing { bool max; uint32_t slow; uint64_t page_us; uint64_t erase_us; } timings[] = {
      {true, 1, c.max_page_program_us, c.max_erase_us},
      {false, 3, 3 * c.page_program_us, 3 * c.erase_us}};
  for (const Timing& t : timings) {
    SCOPED_TRACE(t.max ? "timing max" : "fault slow 3");
    sim::RomDeviceOptions options = Options(c.model, true);
    options.timing_max = t.max;
    options.faults.slow_factor = t.slow;
    SimFlash flash(options);
    SerialHost host(*flash.device, c.generic_code);
    host.WriteEnable();
    host.WritePage(0, Filled(PageLength(c.kind), 0x00));
    ExpectBusyFor(flash, host, c.kind, t.page_us);
    if (c.kind == Kind::kGeneric) continue;
    // The page program dropped the latch, so the erase needs an enable of its own.
    host.WriteEnable();
    host.SendOpcode(c.erase_opcode);
    ExpectBusyFor(flash, host, c.kind, t.erase_us);
  }
}

TEST_P(SerialModels, TimingNoneIsNeverBusy) {
  const SerialCase& c = GetParam();
  SimFlash flash(Options(c.model, false));
  SerialHost host(*flash.device, c.generic_code);
  host.WriteEnable();
  // Without timing the controller is idle right after a transfer too, not only the part.
  EXPECT_FALSE(host.ControllerBusy());
  host.WritePage(0, Filled(PageLength(c.kind), 0x00));
  EXPECT_EQ(host.Status() & BusyBit(c.kind), 0);
  host.EndTransfer();
  EXPECT_EQ(host.Read(0), 0x00);
}

INSTANTIATE_TEST_SUITE_P(Parts, SerialModels, ::testing::ValuesIn(kSerialCases),
                         [](const auto& info) {
                           std::string name = info.param.model;
                           // GoogleTest accepts only letters, digits and underscores in these
                           // names, so st-m25p10 becomes st_m25p10.
                           for (char& ch : name) if (ch == '-') ch = '_';
                           return name;
                         });

TEST(SerialController, OpcodeGoesOutOnTheWindowStoreWithTheRegisterThen) {
  SimFlash flash(Options("st-m25p10"));
  SerialHost host(*flash.device);
  host.Control(0x09000001);
  flash.device->WriteControllerRegister(0x1C4, 0x06u << 16);
  EXPECT_EQ(host.Status(), 0) << "nothing is sent before the store";

  // Arms the command again after the status read. The register passes through 0x04 and ends at
  // 0x06; since the store itself carries 0, a set latch proves that the register's last value was
  // sent.
  host.Control(0x09000001);
  flash.device->WriteControllerRegister(0x1C4, 0x04u << 16);  // changed before the store
  flash.device->WriteControllerRegister(0x1C4, 0x06u << 16);
  flash.device->WindowWrite(0, 0);
  EXPECT_EQ(flash.device->ReadControllerRegister(0x1C4), 0x06u << 16);
  EXPECT_EQ(host.Status(), 0x02);
}

TEST(SerialController, AtmelFirstCommandSendsAnOpcode) {
  SimFlash flash(Options("atmel-at25f1024"));
  SerialHost host(*flash.device);
  host.SendOpcode(0x06, 0x900C0001);
  EXPECT_EQ(host.Status(), 0x02);
}

TEST(SerialController, BusyBitsForAShortTransferOnly) {
  SimFlash flash(Options("st-m25p10", true));
  SerialHost host(*flash.device);
  EXPECT_FALSE(host.ControllerBusy());
  host.WriteEnable();
  EXPECT_TRUE(host.ControllerBusy());
  // Masks out the busy bits, which are set at this moment, to compare the rest of the command
  // word.
  EXPECT_EQ(flash.device->ReadControllerRegister(0x1C0) & ~0x1100u, 0x09000001u);
  flash.clock.Sleep(50);
  EXPECT_FALSE(host.ControllerBusy());
}

TEST(SerialController, StatusShowsOnlyAtByteZeroDuringAStatusRead) {
  sim::RomDeviceOptions options = Options("st-m25p10");
  options.contents = {0x55, 0xAA, 0x40};
  SimFlash flash(options);
  SerialHost host(*flash.device);
  host.WriteEnable();
  EXPECT_EQ(host.Status(), 0x02);
  // Read while the status transfer is still selected: only offset 0 is replaced by the status, and
  // EndTransfer brings the array byte 0x55 back there.
  EXPECT_EQ(host.Read(1), 0xAA);
  host.EndTransfer();
  EXPECT_EQ(host.Read(0), 0x55);
}

TEST(SerialController, CommandsTakeEffectOnlyWhileEnabled) {
  sim::RomDeviceOptions options = Options("st-m25p10");
  options.contents = {0x55, 0xAA};
  SimFlash flash(options);
  SerialHost host(*flash.device);
  flash.device->SetSerialCommandsEnabled(false);
  host.WriteEnable();
  // Byte 0 of the contents comes back in place of a status, which is why the contents start with a
  // value no status here would have.
  EXPECT_EQ(host.Status(), 0x55) << "a status read is a plain read";
  host.WritePage(0, Filled(128, 0x00));
  EXPECT_EQ(host.Read(1), 0xAA);

  flash.device->SetSerialCommandsEnabled(true);
  EXPECT_EQ(host.Status(), 0x00) << "the enable above never reached the part";
}

TEST(SerialController, PageGoesToThePartOnlyWhenComplete) {
  SimFlash flash(Options("st-m25p10"));
  SerialHost host(*flash.device);
  host.WriteEnable();
  host.Control(0x097F0200);  // 128 announced, 127 stored
  for (uint32_t i = 0; i < 127; ++i) flash.device->WindowWrite(i, 0x00);
  host.EndTransfer();
  EXPECT_EQ(host.Read(0), 0xFF);
  EXPECT_EQ(host.Status(), 0x02) << "no program ran, so the latch is still set";

  // Needs no new enable, because the incomplete page left the latch set. The page runs from 0x80
  // to 0xFF, so the reads check its first and last byte.
  host.WritePage(0x80, Filled(128, 0x12));
  EXPECT_EQ(host.Read(0x80), 0x12);
  EXPECT_EQ(host.Read(0xFF), 0x12);
}

TEST(SerialController, HalfSizePartWrapsInTheWindow) {
  sim::RomDeviceOptions options = Options("st-m25p05");
  options.contents = {0x55, 0xAA};
  SimFlash flash(options);
  // 0x10001 is one past the 0x10000-byte size, so it wraps to offset 1.
  EXPECT_EQ(flash.device->WindowRead(0x10001), 0xAA);
  EXPECT_EQ(flash.device->Contents().size(), 0x10000u);
}

TEST(SerialFaults, StuckBusyNeverEnds) {
  sim::RomDeviceOptions options = Options("st-m25p10", false);
  options.faults.stuck_busy = true;
  SimFlash flash(options);
  SerialHost host(*flash.device);
  host.WriteEnable();
  EXPECT_EQ(host.Status(), 0x02) << "busy only once an operation starts";
  host.WritePage(0, Filled(128, 0x00));
  flash.clock.Sleep(60'000'000);
  EXPECT_EQ(host.Status() & 0x01, 0x01);
  host.WriteDisable();
  // 0x03 is busy plus the latch: the disable just sent did not clear it.
  EXPECT_EQ(host.Status() & 0x03, 0x03) << "commands are ignored while busy";
}

TEST(SerialFaults, NoEraseLeavesTheData) {
  for (const char* model : {"st-m25p10", "nx25f011b"}) {
    sim::RomDeviceOptions options = Options(model);
    options.contents = Filled(0x200, 0x0F);
    options.faults.no_erase = true;
    SimFlash flash(options);
    SerialHost host(*flash.device, std::string(model) == "nx25f011b" ? 0x05 : 0);
    host.WriteEnable();
    host.SendOpcode(0xC7);
    host.WriteEnable();
    // Generic page writes erase internally: without erase they only clear bits.
    host.WritePage(0, Filled(256, 0xF5));
    // 0x0F & 0xF5 gives 0x05, where a working erase would leave 0xF5. Offset 0x1FF is outside the
    // page and would read 0xFF had the chip erase run.
    EXPECT_EQ(host.Read(0), 0x05) << model;
    EXPECT_EQ(host.Read(0x1FF), 0x0F) << model;
  }
}

TEST(SerialFaults, BitflipDamagesOneByteEveryTime) {
  sim::RomDeviceOptions options = Options("st-m25p10");
  options.faults.bitflip = true;
  options.faults.bitflip_offset = 0x85;
  SimFlash flash(options);
  SerialHost host(*flash.device);
  const std::vector<uint8_t> page = Pattern(128, 0x20);
  for (int attempt = 0; attempt < 2; ++attempt) {
    host.WriteEnable();
    host.WritePage(0x80, page);
    for (uint32_t i = 0; i < 128; ++i) {
      // Offset 0x85 is byte 5 of the page at 0x80: 0x20 + 5 * 7 = 0x43 is stored as 0x42. The
      // second attempt must show the same damage, not a bit flipped back.
      const uint8_t expected = i == 5 ? page[i] ^ 0x01 : page[i];
      ASSERT_EQ(host.Read(0x80 + i), expected) << "attempt " << attempt << " byte " << i;
    }
  }
}

TEST(SerialFaults, WritesLandWithoutEnableWhenProtectionIsIgnoredOrOff) {
  for (bool fault : {true, false}) {
    sim::RomDeviceOptions options = Options("st-m25p10");
    options.faults.ignore_protect = fault;
    options.protect = fault;  // the fault overrides protection; without it, protection is off
    SimFlash flash(options);
    SerialHost host(*flash.device);
    host.WritePage(0, Filled(128, 0xA5));
    EXPECT_EQ(host.Read(0x7F), 0xA5) << (fault ? "ignore-protect" : "protect off");
    // The erase is sent without an enable as well, and must still turn 0xA5 into 0xFF.
    host.SendOpcode(0xC7);
    EXPECT_EQ(host.Read(0x7F), 0xFF);
  }
}

}  // namespace
}  // namespace vrx::test
