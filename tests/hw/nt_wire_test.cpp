// The NT driver's wire format as HwAccess puts it on the channel: codes,
// buffer sizes and every byte of the inputs.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/context.h"
#include "hw/hw_access.h"
#include "hw/nt_backend.h"
#include "support/fake_platform.h"
#include "support/recording_channel.h"

namespace vrx {
namespace {

using test::ChannelRequest;
using test::ChannelScript;
using test::FakePlatform;
using test::GetWord;
using test::PutWord;
using test::RecordingChannel;

// Drives HwAccess over an NtBackend whose channel records requests, and compares codes, sizes and
// input words with literal values. A test may set script->answer to choose the output bytes and
// whether the request succeeds, then calls hw() and reads the requests back through sent(). The
// fixture and the channel share one ChannelScript, so requests pile up in call order until a test
// clears them. Register and I/O calls have a code per width and direction, while configuration
// calls share kConfig and put a function number in the first input word.
constexpr uint32_t kRead32 = 0x9c40648c, kRead16 = 0x9c406490, kRead8 = 0x9c406494;
constexpr uint32_t kWrite32 = 0x9c406498, kWrite16 = 0x9c40649c, kWrite8 = 0x9c4064a0;
constexpr uint32_t kConfig = 0x9c406510, kMap = 0x9c406518;

class NtWire : public ::testing::Test {
 protected:
  // Members are built in the order they are declared, so platform exists before ctx takes it and
  // script exists before channel shares it. Keep that order when adding members.
  NtWire() : ctx(platform), script(std::make_shared<ChannelScript>()), channel(script) {
    ctx.is_nt = true;
    ctx.hw = std::make_unique<HwAccess>(ctx, std::make_unique<NtBackend>(channel, ctx.refusals));
  }
  HwAccess& hw() { return *ctx.hw; }
  // Returns the live list, not a copy, so an index counts from the last clear and a later call
  // shows up at the next index.
  const std::vector<ChannelRequest>& sent() const { return script->requests; }

  FakePlatform platform;
  Context ctx;
  std::shared_ptr<ChannelScript> script;
  RecordingChannel channel;
};

// Every register request is a 256-byte input: offset, value, then zeros.
void ExpectRegisterInput(const ChannelRequest& r, uint32_t offset, uint32_t value) {
  // The size is asserted first because the reads below index up to byte 255. A failed ASSERT
  // leaves only this helper; the caller's loop goes on with its next case.
  ASSERT_EQ(r.input.size(), 256u);
  EXPECT_EQ(r.InWord(0), offset);
  EXPECT_EQ(r.InWord(4), value);
  // ASSERT stops at the first stray byte, so one bad input does not print up to 248 failures.
  for (std::size_t i = 8; i < 256; ++i) ASSERT_EQ(r.input[i], 0) << "byte " << i;
}

struct RegisterCase {
  const char* name;
  std::function<void(HwAccess&)> op;
  uint32_t code;
  uint32_t offset;
  uint32_t value;  // second input word (0 for reads)
  // Register and I/O calls share codes but not output sizes: ReadReg8/16/32 ask for 1, 2 and 4
  // bytes where the I/O reads ask for 4, and WriteReg8/16/32 give 2, 4 and 8 where the I/O writes
  // give 8.
  uint32_t out_size;
};

TEST_F(NtWire, RegisterAndIoRequestsUseTheCodesAndSizesOfTheProtocol) {
  // The narrow writes are given values wider than their width, since the value travels in a 32-bit
  // word and excess bits would otherwise reach the driver: 0x1A5 must go out as 0xA5, 0x12345 as
  // 0x2345 and 0xF00D1 as 0x00D1.
  const RegisterCase cases[] = {
      {"ReadReg8", [](HwAccess& h) { h.ReadReg8(0x1234); }, kRead8, 0x1234, 0, 1},
      {"ReadReg16", [](HwAccess& h) { h.ReadReg16(0x1236); }, kRead16, 0x1236, 0, 2},
      {"ReadReg32", [](HwAccess& h) { h.ReadReg32(0x0E4); }, kRead32, 0x0E4, 0, 4},
      {"WriteReg8 masks", [](HwAccess& h) { h.WriteReg8(0x30, 0x1A5); }, kWrite8, 0x30, 0xA5, 2},
      {"WriteReg16 masks", [](HwAccess& h) { h.WriteReg16(0x32, 0x12345); }, kWrite16, 0x32, 0x2345, 4},
      {"WriteReg32", [](HwAccess& h) { h.WriteReg32(0x1C0, 0xDEADBEEF); }, kWrite32, 0x1C0, 0xDEADBEEF, 8},
      {"ReadIo8", [](HwAccess& h) { h.ReadIo8(0x0D); }, kRead8, 0x0D, 0, 4},
      {"ReadIo16", [](HwAccess& h) { h.ReadIo16(0x0E); }, kRead16, 0x0E, 0, 4},
      {"ReadIo32", [](HwAccess& h) { h.ReadIo32(0x3C0); }, kRead32, 0x3C0, 0, 4},
      {"WriteIo8 masks", [](HwAccess& h) { h.WriteIo8(0x08, 0x183); }, kWrite8, 0x08, 0x83, 8},
      {"WriteIo16 masks", [](HwAccess& h) { h.WriteIo16(0x0E, 0xF00D1); }, kWrite16, 0x0E, 0x00D1, 8},
      {"WriteIo32", [](HwAccess& h) { h.WriteIo32(0x0C, 0x01020304); }, kWrite32, 0x0C, 0x01020304, 8},
  };
  for (const RegisterCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this, sent()[0] would still be the request of the first case.
    script->requests.clear();
    c.op(hw());
    ASSERT_EQ(sent().size(), 1u);
    EXPECT_EQ(sent()[0].code, c.code);
    EXPECT_EQ(sent()[0].out_size, c.out_size);
    ExpectRegisterInput(sent()[0], c.offset, c.value);
  }
}

TEST_F(NtWire, ReadsDeliverTheLeadingBitsOfTheOutput) {
  script->answer = [](const ChannelRequest&, std::vector<uint8_t>& out) {
    const uint8_t bytes[] = {0x78, 0x56, 0x34, 0x12};
    // The copy is bounded by out.size() because ReadReg8 supplies one byte and ReadReg16 two.
    for (std::size_t i = 0; i < out.size() && i < 4; ++i) out[i] = bytes[i];
    return true;
  };
  // The bytes are little-endian: the first is 0x78, the first two make 0x5678 and the four make
  // 0x12345678.
  EXPECT_EQ(hw().ReadReg8(0), 0x78);
  EXPECT_EQ(hw().ReadReg16(0), 0x5678);
  EXPECT_EQ(hw().ReadReg32(0), 0x12345678u);
  EXPECT_EQ(hw().ReadIo8(0), 0x78);
  EXPECT_EQ(hw().ReadIo16(0), 0x5678);
  EXPECT_EQ(hw().ReadIo32(0), 0x12345678u);
}

TEST_F(NtWire, AFailedReadYieldsZeroEvenIfTheDriverWroteTheOutput) {
  script->answer = [](const ChannelRequest&, std::vector<uint8_t>& out) {
    // The output is filled although the request fails, so a read that ignored the result would
    // return 0xAB bytes instead of zero.
    std::fill(out.begin(), out.end(), 0xAB);
    return false;
  };
  EXPECT_EQ(hw().ReadReg8(0x10), 0);
  EXPECT_EQ(hw().ReadReg32(0x10), 0u);
  EXPECT_EQ(hw().ReadIo16(0x0C), 0);
}

TEST_F(NtWire, ConfigurationReadsSendFunctionAndRegisterAndTakeTheFirstWord) {
  script->answer = [](const ChannelRequest& r, std::vector<uint8_t>& out) {
    // Register 0x30 gets a value of its own; the other reads get 0xAABBCCDD, from which the 16-bit
    // read must keep 0xCCDD and the 8-bit read 0xDD. As v is reused, this also shows that bits of
    // the previous result do not survive.
    PutWord(out, 0, r.InWord(4) == 0x30 ? 0x000C0001 : 0xAABBCCDD);
    return true;
  };
  uint32_t v = 0;
  EXPECT_EQ(hw().ReadPciConfig32(0x30, v), 0);
  EXPECT_EQ(v, 0x000C0001u);
  EXPECT_EQ(hw().ReadPciConfig16(0x04, v), 0);
  EXPECT_EQ(v, 0xCCDDu);
  EXPECT_EQ(hw().ReadPciConfig8(0x08, v), 0);
  EXPECT_EQ(v, 0xDDu);

  // In the order of the calls above, 32, 16 and 8 bits wide, hence the falling function numbers.
  const uint32_t functions[] = {0xB10A, 0xB109, 0xB108};
  const uint32_t regs[] = {0x30, 0x04, 0x08};
  ASSERT_EQ(sent().size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(sent()[i].code, kConfig);
    EXPECT_EQ(sent()[i].input.size(), 8u);
    EXPECT_EQ(sent()[i].out_size, 8u);
    EXPECT_EQ(sent()[i].InWord(0), functions[i]);
    EXPECT_EQ(sent()[i].InWord(4), regs[i]);
  }
}

TEST_F(NtWire, AFailedConfigurationReadLeavesOutUnchangedAndReturnsOne) {
  script->answer = [](const ChannelRequest&, std::vector<uint8_t>& out) {
    PutWord(out, 0, 0x11111111);
    return false;
  };
  // The start value is neither zero nor the 0x11111111 the driver wrote, so clearing v or storing
  // the refused output would both be noticed. Register reads differ here: they turn a failure into
  // zero.
  uint32_t v = 0xCAFEF00D;
  EXPECT_EQ(hw().ReadPciConfig16(0x02, v), 1);
  EXPECT_EQ(v, 0xCAFEF00Du);
  EXPECT_EQ(hw().ReadPciConfig32(0x10, v), 1);
  EXPECT_EQ(v, 0xCAFEF00Du);
  EXPECT_EQ(hw().WritePciConfig16(0x04, 2), 1);
}

TEST_F(NtWire, ConfigurationWritesSendTwelveBytes) {
  EXPECT_EQ(hw().WritePciConfig8(0x30, 1), 0);
  EXPECT_EQ(hw().WritePciConfig16(0x32, 0x00C8), 0);
  EXPECT_EQ(hw().WritePciConfig32(0x30, 0x000C0001), 0);
  // Each row holds function, register and value. The functions 0xB10B to 0xB10D follow on from the
  // reads' 0xB108 to 0xB10A.
  const uint32_t expect[][3] = {{0xB10B, 0x30, 1}, {0xB10C, 0x32, 0x00C8}, {0xB10D, 0x30, 0x000C0001}};
  ASSERT_EQ(sent().size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(sent()[i].code, kConfig);
    ASSERT_EQ(sent()[i].input.size(), 12u);
    EXPECT_EQ(sent()[i].out_size, 12u);
    // InWord takes a byte offset, so word w is at 4 * w: 0, 4 and 8.
    for (int w = 0; w < 3; ++w) EXPECT_EQ(sent()[i].InWord(4 * w), expect[i][w]) << i << "/" << w;
  }
}

TEST_F(NtWire, RawRequestAcceptsNinetySixBytesAndReportsTwoOnRefusal) {
  script->answer = [](const ChannelRequest&, std::vector<uint8_t>& out) {
    // Each byte holds its own index, so out[95] == 95 below shows that the last byte arrived, and
    // from the right place.
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<uint8_t>(i);
    return true;
  };
  uint8_t out[96]{};
  // The function number goes out with 0xB104 added: 3 becomes 0xB107 here and 8 becomes 0xB10C
  // below.
  EXPECT_EQ(hw().PciConfigRequest(3, 0, 0, out), 0);
  ASSERT_EQ(sent().size(), 1u);
  EXPECT_EQ(sent()[0].code, kConfig);
  ASSERT_EQ(sent()[0].input.size(), 12u);
  EXPECT_EQ(sent()[0].InWord(0), 0xB107u);
  EXPECT_EQ(sent()[0].out_size, 96u);
  EXPECT_EQ(out[95], 95);

  script->answer = [](const ChannelRequest&, std::vector<uint8_t>&) { return false; };
  // A refused raw request gives 2, where the sized configuration calls give 1. The list was not
  // cleared, so this request is sent()[1].
  EXPECT_EQ(hw().PciConfigRequest(8, 0x30, 0, out), 2);
  EXPECT_EQ(sent()[1].InWord(0), 0xB10Cu);
  EXPECT_EQ(sent()[1].InWord(4), 0x30u);
}

TEST_F(NtWire, MapRomClearsTheLowBitsAndMapsTheWholePart) {
  script->answer = [](const ChannelRequest& r, std::vector<uint8_t>& out) {
    if (r.code != kMap) return false;
    PutWord(out, 0, 0x400C0000);
    return true;
  };
  // The region lies at the address the answer reports, so reading 0x55 through the window shows
  // that the driver's address was used and not the ROM's own 0x000C0000.
  auto region = script->AddRegion(0x400C0000, 0x20000);
  (*region)[0] = 0x55;
  uint32_t address = 0;
  // Bit 0 of a PCI ROM base register is its enable bit, not part of the address, so 0x000C0001
  // must be sent as 0x000C0000.
  std::unique_ptr<MemoryWindow> window = hw().MapRom(0x000C0001, address);
  ASSERT_EQ(sent().size(), 1u);
  ASSERT_EQ(sent()[0].input.size(), 8u);
  EXPECT_EQ(sent()[0].InWord(0), 0x000C0000u);
  EXPECT_EQ(sent()[0].InWord(4), 0x20000u);
  EXPECT_EQ(address, 0x400C0000u);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->Read8(0), 0x55);
  ASSERT_EQ(script->memory_requests.size(), 1u);
  EXPECT_EQ(script->memory_requests[0].second, 0x20000u);
}

// The PLL and indirect pairs, seen as the sequence of requests they cause.
struct Step {
  uint32_t code;
  uint32_t offset;
  uint32_t value;
};

struct SequenceCase {
  const char* name;
  bool family_g;
  std::function<void(HwAccess&)> op;
  std::vector<Step> steps;
};

// A PLL register number splits into an index, written to 0x08, and a byte lane added to data port
// 0x0C. For 0x0D the index is 0x0D >> 2 = 3 and the lane 1, so data goes to 0x0D; a write also
// sets 0x80 in the index, giving 0x83. Family G adds a third request that puts the index back to
// 0.
TEST_F(NtWire, PllAndIndirectAccessesAreTwoStepSequences) {
  // Indirect registers use the index at 0x1F8 and data from 0x1FC. Reads write an 8-bit index;
  // writes need 16 bits because they set bit 8, so 5 becomes 0x105. The lane is added to 0x1FC,
  // and a 16-bit access drops its low bit: lane 3 gives 0x1FE, but 0x1FF for a byte.
  const SequenceCase cases[] = {
      {"WritePll8(0x0D, 0x12)", false, [](HwAccess& h) { h.WritePll8(0x0D, 0x12); },
       {{kWrite8, 0x08, 0x83}, {kWrite8, 0x0D, 0x12}}},
      {"WritePll8 on family G resets the index", true, [](HwAccess& h) { h.WritePll8(0x0D, 0x12); },
       {{kWrite8, 0x08, 0x83}, {kWrite8, 0x0D, 0x12}, {kWrite8, 0x08, 0}}},
      {"WritePll16 word lane", false, [](HwAccess& h) { h.WritePll16(0x2A, 0xBEEF); },
       {{kWrite8, 0x08, 0x8A}, {kWrite16, 0x0E, 0xBEEF}}},
      {"WritePll32", false, [](HwAccess& h) { h.WritePll32(0x28, 0x0000000C); },
       {{kWrite8, 0x08, 0x8A}, {kWrite32, 0x0C, 0x0C}}},
      {"ReadPll8 has no write bit", false, [](HwAccess& h) { h.ReadPll8(0x0D); },
       {{kWrite8, 0x08, 0x03}, {kRead8, 0x0D, 0}}},
      {"ReadPll32 on family G resets the index", true, [](HwAccess& h) { h.ReadPll32(0x28); },
       {{kWrite8, 0x08, 0x0A}, {kRead32, 0x0C, 0}, {kWrite8, 0x08, 0}}},
      {"ReadIndReg16(5, 3)", false, [](HwAccess& h) { h.ReadIndReg16(5, 3); },
       {{kWrite8, 0x1F8, 5}, {kRead16, 0x1FE, 0}}},
      {"ReadIndReg8 byte lane", false, [](HwAccess& h) { h.ReadIndReg8(0x22, 3); },
       {{kWrite8, 0x1F8, 0x22}, {kRead8, 0x1FF, 0}}},
      {"WriteIndReg8 carries bit 8", false, [](HwAccess& h) { h.WriteIndReg8(5, 3, 0xAA); },
       {{kWrite16, 0x1F8, 0x105}, {kWrite8, 0x1FF, 0xAA}}},
      {"WriteIndReg16", false, [](HwAccess& h) { h.WriteIndReg16(0x40, 3, 0x1234); },
       {{kWrite16, 0x1F8, 0x140}, {kWrite16, 0x1FE, 0x1234}}},
      {"WriteIndReg32", false, [](HwAccess& h) { h.WriteIndReg32(0x41, 0xCAFEBABE); },
       {{kWrite16, 0x1F8, 0x141}, {kWrite32, 0x1FC, 0xCAFEBABE}}},
      {"indirect pair is not reset on family G", true, [](HwAccess& h) { h.ReadIndReg32(7); },
       {{kWrite8, 0x1F8, 7}, {kRead32, 0x1FC, 0}}},
  };
  for (const SequenceCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Assigned for both values, so the flag of a family G case does not carry over into the next
    // one.
    ctx.adapter.flags[FamilyG] = c.family_g ? 1 : 0;
    script->requests.clear();
    c.op(hw());
    ASSERT_EQ(sent().size(), c.steps.size());
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      EXPECT_EQ(sent()[i].code, c.steps[i].code) << "step " << i;
      EXPECT_EQ(sent()[i].InWord(0), c.steps[i].offset) << "step " << i;
      EXPECT_EQ(sent()[i].InWord(4), c.steps[i].value) << "step " << i;
    }
  }
}

TEST_F(NtWire, PllIndexResetCoversFamiliesMAndNO) {
  for (uint16_t family : {FamilyM, FamilyNO}) {
    // Clearing the flags leaves one family set at a time, so each has to cause the reset by
    // itself.
    ctx.adapter.flags = {};
    ctx.adapter.flags[family] = 1;
    script->requests.clear();
    hw().ReadPll16(0x2A);
    ASSERT_EQ(sent().size(), 3u) << "family " << family;
    EXPECT_EQ(sent()[2].code, kWrite8);
    EXPECT_EQ(sent()[2].InWord(0), 0x08u);
    EXPECT_EQ(sent()[2].InWord(4), 0u);
  }
}

// The snapshot a driver returns, one value per 32-bit slot.
std::vector<uint8_t> SnapshotBytes() {
  std::vector<uint8_t> b(96, 0);
  PutWord(b, 0, 0x1E5A);
  PutWord(b, 4, 0x7A10);
  PutWord(b, 8, 0x0007);
  PutWord(b, 12, 0x0230);
  for (int i = 0; i < 8; ++i) PutWord(b, 16 + 4 * i, 0xEE00 | (0x80 + i));  // only the low byte counts
  PutWord(b, 48, 0xE0000008);
  PutWord(b, 52, 0x11111111);
  // Bit 0 marks an I/O range in a PCI base register; the decoded io_base must be 0xD000.
  PutWord(b, 56, 0x0000D001);
  PutWord(b, 64, 0xFE000000);
  PutWord(b, 68, 0x22222222);
  PutWord(b, 76, 0x000C0001);
  PutWord(b, 80, 0x80C00000);
  return b;
}

TEST_F(NtWire, TakeSnapshotDecodesTheLayoutAndKeepsTheLibrarysOwnRomWindow) {
  script->answer = [](const ChannelRequest& r, std::vector<uint8_t>& out) {
    // Anything but the 96-byte snapshot request is refused, so the decoded values cannot come from
    // another call.
    if (r.InWord(0) != 0xB107 || out.size() < 96) return false;
    out = SnapshotBytes();
    return true;
  };
  ctx.snapshot.rom_window = 0x400C0000;  // made by the map request at bring-up
  ASSERT_EQ(hw().TakeSnapshot(), 0);
  const ConfigSnapshot& s = ctx.snapshot;
  EXPECT_EQ(s.pci_vendor_id, 0x1E5A);
  EXPECT_EQ(s.pci_device_id, 0x7A10);
  EXPECT_EQ(s.pci_command, 0x0007);
  EXPECT_EQ(s.pci_status, 0x0230);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(s.pci_class_bytes[i], 0x80 + i) << i;
  EXPECT_EQ(s.pci_bar0, 0xE0000008u);
  EXPECT_EQ(s.io_base, 0xD000);
  EXPECT_EQ(s.pci_bar2, 0xFE000000u);
  EXPECT_EQ(s.pci_rom_bar, 0x000C0001u);
  // The snapshot's slot at byte 80 held 0x80C00000, which must not replace the window already
  // recorded.
  EXPECT_EQ(s.rom_window, 0x400C0000u);

  // A refused snapshot must leave the earlier decoded values in place.
  script->answer = [](const ChannelRequest&, std::vector<uint8_t>&) { return false; };
  EXPECT_NE(hw().TakeSnapshot(), 0);
  EXPECT_EQ(ctx.snapshot.pci_device_id, 0x7A10);
}

}  // namespace
}  // namespace vrx
