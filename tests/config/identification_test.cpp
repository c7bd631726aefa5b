/*
 * Tests the rules that turn a device id and its revisions into a set of flags. The first half runs
 * ApplyIdentificationRules on a small private table and compares the complete list of set flags,
 * so a flag too many fails as surely as a missing one. The second half goes through
 * IdentifyAdapter: Classify plants the ids in a fake context and register, and the tests then read
 * ctx.adapter. Some of these tests classify twice on one context, so flags left over from the
 * first call would show.
 */
#include <gtest/gtest.h>

#include <vector>

#include "config/identification_rules.h"
#include "config/identify.h"
#include "core/context.h"
#include "support/fake_backend.h"
#include "support/fake_platform.h"

namespace vrx {
namespace {

// --- The rule engine on a small table of our own ---------------------------

enum : uint16_t {
  // The values run upwards from kFirstRuleFlag without gaps. SetFlags scans in ascending order, so
  // each expected list below has to follow the order of this enum.
  kLeafAny = kFirstRuleFlag,
  kLeafRev0,
  kLeafRev2,
  kLeafOther,
  kEarlyGroup,  // placed before the leaf it names
  kMemberGroup,
  kDeviceGroup,
  kCombinedGroup,
  kGroupOfGroups,
  kFamily,
  kRevB,
  kRevBListed,
  kAliasSourceLeaf,
};

constexpr uint16_t kEarlyMembers[] = {kLeafOther};
constexpr uint16_t kMembers[] = {kLeafRev0, kLeafRev2};
constexpr uint16_t kDevices[] = {0x7A61, 0x7A62};
constexpr uint16_t kCombinedMembers[] = {kLeafAny};
constexpr uint16_t kCombinedDevices[] = {0x7A63};
constexpr uint16_t kGroupMembers[] = {kMemberGroup, kDeviceGroup};
constexpr uint16_t kFamilyMembers[] = {kCombinedGroup, kGroupOfGroups};
constexpr uint16_t kListed[] = {kLeafRev2};

// Apart from kEarlyGroup, each group stands after the flags it names, so nested groups settle from
// top to bottom. For device 0x7A62, kDeviceGroup fires through its device list, then
// kGroupOfGroups through kDeviceGroup, then kFamily through kGroupOfGroups. One member is enough:
// at revision 1 kFamily fires from kCombinedGroup alone.
const IdentificationRule kTestRules[] = {
    GroupRule{kEarlyGroup, kEarlyMembers, {}},
    LeafRule{0x7A60, kAnyRevision, kLeafAny},
    LeafRule{0x7A60, 0, kLeafRev0},
    LeafRule{0x7A60, 2, kLeafRev2},
    LeafRule{0x7A60, kAnyRevision, kLeafOther},
    LeafRule{0x7A6F, kAnyRevision, kAliasSourceLeaf},
    GroupRule{kMemberGroup, kMembers, {}},
    GroupRule{kDeviceGroup, {}, kDevices},
    GroupRule{kCombinedGroup, kCombinedMembers, kCombinedDevices},
    GroupRule{kGroupOfGroups, kGroupMembers, {}},
    GroupRule{kFamily, kFamilyMembers, {}},
    RevisionBitRule{kFamily, kRevB, kRevBListed, kListed},
};
// Alias source first, then its target. The table has a leaf for 0x7A6F itself, so matching before
// the rewrite would put kAliasSourceLeaf into the result of the alias case.
const IdentificationRules kTest{0x7A6F, 0x7A60, kTestRules};

// Each word is tested against zero only, so the value a rule stores in it doesn't matter here.
std::vector<uint16_t> SetFlags(const AdapterInfo& info) {
  std::vector<uint16_t> set;
  for (uint16_t f = 0; f < kFlagWords; ++f)
    if (info.flags[f] != 0) set.push_back(f);
  return set;
}

// `nibble` is what the leaf rules with a fixed revision compare, while the top bit of
// `pci_revision` drives the RevisionBitRule: 0x80 and 0x81 both give a kFamily part kRevB, 0 does
// not. Device 0x7A64 gets nothing from 0x80, because kFamily is clear.
struct EngineCase {
  const char* what;
  uint16_t device;
  uint16_t nibble;
  uint8_t pci_revision;
  std::vector<uint16_t> expected;
};

class RuleEngine : public ::testing::TestWithParam<EngineCase> {};

TEST_P(RuleEngine, SetsExactlyTheExpectedFlags) {
  const EngineCase& c = GetParam();
  AdapterInfo info;
  info.device_id = c.device;
  info.revision_nibble = c.nibble;
  ApplyIdentificationRules(kTest, c.pci_revision, info);
  EXPECT_EQ(SetFlags(info), c.expected) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RuleEngine,
    ::testing::Values(
        // A group sees only flags set before it: kEarlyGroup never fires.
        EngineCase{"revision 0: several leaves fire", 0x7A60, 0, 0,
                   {kLeafAny, kLeafRev0, kLeafOther, kMemberGroup, kCombinedGroup, kGroupOfGroups,
                    kFamily}},
        EngineCase{"revision 1: only the unconditional leaves", 0x7A60, 1, 0,
                   {kLeafAny, kLeafOther, kCombinedGroup, kFamily}},
        EngineCase{"revision 2 with the revision bit, listed member", 0x7A60, 2, 0x80,
                   {kLeafAny, kLeafRev2, kLeafOther, kMemberGroup, kCombinedGroup,
                    kGroupOfGroups, kFamily, kRevB, kRevBListed}},
        EngineCase{"revision bit, no listed member set", 0x7A60, 0, 0x81,
                   {kLeafAny, kLeafRev0, kLeafOther, kMemberGroup, kCombinedGroup, kGroupOfGroups,
                    kFamily, kRevB}},
        EngineCase{"group by device list", 0x7A62, 0, 0x80,
                   {kDeviceGroup, kGroupOfGroups, kFamily, kRevB}},
        EngineCase{"combined group by its device", 0x7A63, 0, 0, {kCombinedGroup, kFamily}},
        EngineCase{"alias is rewritten before the rules", 0x7A6F, 1, 0,
                   {kLeafAny, kLeafOther, kCombinedGroup, kFamily}},
        EngineCase{"device in no rule", 0x7A64, 0, 0x80, {}}));

// Device 0x7A60 would otherwise get at least kLeafAny and kLeafOther. Without leaves the groups
// have no member to fire on, and 0x7A60 is in no device list, so the result is empty.
TEST(RuleEngine, LeafRulesRequireZeroIdentificationWords) {
  AdapterInfo info;
  info.device_id = 0x7A60;
  info.id_word_1 = 1;
  ApplyIdentificationRules(kTest, 0, info);
  EXPECT_EQ(SetFlags(info), std::vector<uint16_t>{});
}

TEST(RuleEngine, AliasTargetIsWhatRemainsInTheRecord) {
  AdapterInfo info;
  info.device_id = 0x7A6F;
  ApplyIdentificationRules(kTest, 0, info);
  EXPECT_EQ(info.device_id, 0x7A60);
}

// --- The product tables, through IdentifyAdapter ----------------------------

class Identify : public ::testing::Test {
 protected:
  // `nibble` has to be 0..15, as a larger value would spill into the bits above. A nibble of 3
  // makes the register 0xABF30F12, from which identification has to take just the 3.
  void Classify(uint16_t device, uint16_t nibble, uint8_t pci_revision = 0) {
    ctx.snapshot.pci_device_id = device;
    ctx.snapshot.pci_class_bytes[0] = pci_revision;
    // Bits 16..19 of 0xE0 carry the nibble; the rest is noise that must not leak in.
    backend.registers[0xE0] = 0xABF00F12u | static_cast<uint32_t>(nibble) << 16;
    IdentifyAdapter(ctx);
  }

  // Members are built in the order they are declared, and each of these needs the one before it:
  // ctx takes platform, and the backend is installed into ctx.
  test::FakePlatform platform;
  Context ctx{platform};
  test::FakeBackend& backend = test::InstallFakeBackend(ctx);
};

TEST_F(Identify, StandardFamilyAPart) {
  Classify(0x7A10, 3);
  EXPECT_EQ(ctx.adapter.revision_nibble, 3);
  EXPECT_TRUE(ctx.adapter.Has(FamilyA));
  EXPECT_TRUE(ctx.adapter.Supported());
  EXPECT_FALSE(ctx.adapter.WideRangeFamily());
  EXPECT_FALSE(ctx.adapter.AdjustedFamily());
  EXPECT_FALSE(ctx.adapter.Has(VeloxVariant));
}

TEST_F(Identify, AliasIsClassifiedAndReportedAsItsSibling) {
  Classify(0x7A11, 0);
  EXPECT_EQ(ctx.adapter.device_id, 0x7A10);
  EXPECT_TRUE(ctx.adapter.Has(FamilyA));
  EXPECT_TRUE(ctx.adapter.Has(kFlagA7A10));
}

TEST_F(Identify, FamilyGIsAdjustedAndWideRange) {
  Classify(0x7A20, 0);
  EXPECT_TRUE(ctx.adapter.Has(FamilyG));
  EXPECT_TRUE(ctx.adapter.AdjustedFamily());
  EXPECT_TRUE(ctx.adapter.WideRangeFamily());
  EXPECT_FALSE(ctx.adapter.Has(FamilyA));
}

// The second call has to clear flags as well as set them: a kFlagB7A30Rev0 kept from nibble 0
// would fail after nibble 1.
TEST_F(Identify, FamilyBLeafDependsOnTheRevisionNibble) {
  Classify(0x7A30, 0);
  EXPECT_TRUE(ctx.adapter.Has(kFlagB7A30Rev0));
  EXPECT_FALSE(ctx.adapter.Has(kFlagB7A30Rev1));
  EXPECT_TRUE(ctx.adapter.Has(FamilyB));
  Classify(0x7A30, 1);
  EXPECT_FALSE(ctx.adapter.Has(kFlagB7A30Rev0));
  EXPECT_TRUE(ctx.adapter.Has(kFlagB7A30Rev1));
  EXPECT_TRUE(ctx.adapter.Has(FamilyB));
}

TEST_F(Identify, FamilyNIsPartOfNO) {
  Classify(0x7A40, 0);
  EXPECT_TRUE(ctx.adapter.Has(FamilyN));
  EXPECT_TRUE(ctx.adapter.Has(FamilyNO));
  EXPECT_FALSE(ctx.adapter.Has(FamilyO));
  EXPECT_TRUE(ctx.adapter.AdjustedFamily());
  EXPECT_FALSE(ctx.adapter.Has(kFlagNORevisionB));
  Classify(0x7A45, 0, 0x80);
  EXPECT_TRUE(ctx.adapter.Has(FamilyO));
  EXPECT_TRUE(ctx.adapter.Has(FamilyNO));
  EXPECT_TRUE(ctx.adapter.Has(kFlagNORevisionB));
  EXPECT_TRUE(ctx.adapter.Has(kFlagNORevisionBListed));
}

TEST_F(Identify, VeloxIsAFamilyCPart) {
  Classify(0x7A50, 0);
  EXPECT_TRUE(ctx.adapter.Has(VeloxVariant));
  EXPECT_TRUE(ctx.adapter.Has(FamilyC));
}

// The 7 stands in for a stale identification word. Leaf rules need these words to be zero, so a
// value that survived would keep later parts from matching. The unknown id itself is still stored.
TEST_F(Identify, UnknownDeviceClearsEveryFlagLeftFromBefore) {
  Classify(0x7A50, 0);
  ctx.adapter.id_word_1 = 7;
  Classify(0x7AFF, 0, 0x80);
  EXPECT_EQ(SetFlags(ctx.adapter), std::vector<uint16_t>{});
  EXPECT_FALSE(ctx.adapter.Supported());
  EXPECT_EQ(ctx.adapter.id_word_1, 0);
  EXPECT_EQ(ctx.adapter.device_id, 0x7AFF);
}

TEST_F(Identify, EveryFamilyHasASampleDevice) {
  const std::pair<uint16_t, AdapterFlag> samples[] = {
      {0x7A10, FamilyA}, {0x7A31, FamilyB}, {0x7A51, FamilyC}, {0x7A60, FamilyD},
      {0x7A61, FamilyD}, {0x7A70, FamilyE}, {0x7A71, FamilyE}, {0x7A90, FamilyF},
      {0x7A20, FamilyG}, {0x7AA0, FamilyH}, {0x7AB0, FamilyI}, {0x7AC0, FamilyJ},
      {0x7AD0, FamilyK}, {0x7AE0, FamilyL}, {0x7A80, FamilyM}, {0x7A41, FamilyN},
      {0x7A45, FamilyO}};
  for (const auto& [device, family] : samples) {
    Classify(device, 0);
    int families = 0;
    // Has adds 0 or 1, and the loop needs FamilyA to FamilyO to be consecutive values. FamilyNO
    // must lie outside that range, or 0x7A41 and 0x7A45 would count two families.
    for (uint16_t f = FamilyA; f <= FamilyO; ++f) families += ctx.adapter.Has(f);
    EXPECT_TRUE(ctx.adapter.Has(family)) << std::hex << device;
    EXPECT_EQ(families, 1) << std::hex << device;
  }
}

}  // namespace
}  // namespace vrx
