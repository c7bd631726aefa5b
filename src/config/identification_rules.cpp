/*
 * Classifies an adapter by running one ordered table of rules over its record. Leaf rules turn a
 * device ID and revision into a flag, group rules build on flags already set or on listed IDs, and
 * the closing rule adds revision flags to one combined family. The table is walked once, so a
 * rule's position decides which flags it can see.
 */
#include "config/identification_rules.h"

#include <algorithm>

namespace vrx {
namespace {

// Our product line, family by family: each family's leaf rules, then its
// groups. 0x7A11 is a relabelled 0x7A10 and is classified as one.
constexpr uint16_t kAlias7A11 = 0x7A11;
constexpr uint16_t kAliasTarget = 0x7A10;

constexpr uint16_t kACoreMembers[] = {kFlagA7A10, kFlagA7A12Rev0, kFlagA7A12Rev1};
constexpr uint16_t kAMembers[] = {kGroupACore};
constexpr uint16_t kBMembers[] = {kFlagB7A30Rev0, kFlagB7A30Rev1, kFlagB7A31};
constexpr uint16_t kCMembers[] = {VeloxVariant, kFlagC7A51};
// These IDs have no leaf flag: the group matches them directly, whatever the revision or
// identification words hold.
constexpr uint16_t kDDevices[] = {0x7A60, 0x7A61};
constexpr uint16_t kEMembers[] = {kFlagE7A70};
// 0x7A71 joins by ID alone, while 0x7A70 joins through its leaf flag and so needs both
// identification words to be 0.
constexpr uint16_t kEDevices[] = {0x7A71};
constexpr uint16_t kFMembers[] = {kFlagF7A90};
constexpr uint16_t kGMembers[] = {kFlagG7A20};
constexpr uint16_t kHMembers[] = {kFlagH7AA0};
constexpr uint16_t kIMembers[] = {kFlagI7AB0};
constexpr uint16_t kJMembers[] = {kFlagJ7AC0};
constexpr uint16_t kKMembers[] = {kFlagK7AD0};
constexpr uint16_t kLMembers[] = {kFlagL7AE0};
constexpr uint16_t kMMembers[] = {kFlagM7A80};
constexpr uint16_t kNMembers[] = {kFlagN7A40, kFlagN7A41};
constexpr uint16_t kOMembers[] = {kFlagO7A45};
// Both members are group flags themselves, so their rules must stand before the FamilyNO rule in
// the table.
constexpr uint16_t kNOMembers[] = {FamilyN, FamilyO};
constexpr uint16_t kNORevisionBListed[] = {kFlagN7A41, kFlagO7A45};

// An ID can match no leaf: 0x7A12 with revision nibble 2 sets neither revision flag, so
// kGroupACore and then FamilyA stay clear too.
const IdentificationRule kRules[] = {
    LeafRule{0x7A10, kAnyRevision, kFlagA7A10},
    LeafRule{0x7A12, 0, kFlagA7A12Rev0},
    LeafRule{0x7A12, 1, kFlagA7A12Rev1},
    GroupRule{kGroupACore, kACoreMembers, {}},
    GroupRule{FamilyA, kAMembers, {}},

    LeafRule{0x7A30, 0, kFlagB7A30Rev0},
    LeafRule{0x7A30, 1, kFlagB7A30Rev1},
    LeafRule{0x7A31, kAnyRevision, kFlagB7A31},
    GroupRule{FamilyB, kBMembers, {}},

    LeafRule{0x7A50, kAnyRevision, VeloxVariant},
    LeafRule{0x7A51, kAnyRevision, kFlagC7A51},
    GroupRule{FamilyC, kCMembers, {}},

    GroupRule{FamilyD, {}, kDDevices},

    LeafRule{0x7A70, kAnyRevision, kFlagE7A70},
    GroupRule{FamilyE, kEMembers, kEDevices},

    LeafRule{0x7A90, kAnyRevision, kFlagF7A90},
    GroupRule{FamilyF, kFMembers, {}},

    LeafRule{0x7A20, kAnyRevision, kFlagG7A20},
    GroupRule{FamilyG, kGMembers, {}},

    LeafRule{0x7AA0, kAnyRevision, kFlagH7AA0},
    GroupRule{FamilyH, kHMembers, {}},

    LeafRule{0x7AB0, kAnyRevision, kFlagI7AB0},
    GroupRule{FamilyI, kIMembers, {}},

    LeafRule{0x7AC0, kAnyRevision, kFlagJ7AC0},
    GroupRule{FamilyJ, kJMembers, {}},

    LeafRule{0x7AD0, kAnyRevision, kFlagK7AD0},
    GroupRule{FamilyK, kKMembers, {}},

    LeafRule{0x7AE0, kAnyRevision, kFlagL7AE0},
    GroupRule{FamilyL, kLMembers, {}},

    LeafRule{0x7A80, kAnyRevision, kFlagM7A80},
    GroupRule{FamilyM, kMMembers, {}},

    LeafRule{0x7A40, kAnyRevision, kFlagN7A40},
    LeafRule{0x7A41, kAnyRevision, kFlagN7A41},
    GroupRule{FamilyN, kNMembers, {}},
    LeafRule{0x7A45, kAnyRevision, kFlagO7A45},
    GroupRule{FamilyO, kOMembers, {}},
    GroupRule{FamilyNO, kNOMembers, {}},
    RevisionBitRule{FamilyNO, kFlagNORevisionB, kFlagNORevisionBListed, kNORevisionBListed},
};

const IdentificationRules kDefaultRules{kAlias7A11, kAliasTarget, kRules};

// An empty list yields false, so a group without member flags depends on its device IDs alone.
bool AnySet(const AdapterInfo& info, std::span<const uint16_t> flags) {
  return std::any_of(flags.begin(), flags.end(), [&](uint16_t f) { return info.Has(f); });
}

// A number beyond the flag array is dropped instead of written past its end.
void Set(AdapterInfo& info, uint16_t flag) {
  if (flag < kFlagWords) info.flags[flag] = 1;
}

// Visitor with one overload per rule type. It holds the record by reference, so each rule sees the
// flags left by earlier ones.
struct RuleRunner {
  uint8_t pci_revision;
  AdapterInfo& info;

  void operator()(const LeafRule& r) const {
    if (r.device_id != info.device_id || info.id_word_1 != 0 || info.id_word_2 != 0) return;
    if (r.revision != kAnyRevision && r.revision != info.revision_nibble) return;
    Set(info, r.flag);
  }

  void operator()(const GroupRule& r) const {
    const bool listed = std::find(r.device_ids.begin(), r.device_ids.end(), info.device_id) !=
                        r.device_ids.end();
    if (listed || AnySet(info, r.member_flags)) Set(info, r.flag);
  }

  void operator()(const RevisionBitRule& r) const {
    // Tests the PCI revision byte, not the nibble the leaf rules use: 0x80 passes, 0x7F does not.
    if (!info.Has(r.family_flag) || (pci_revision & 0x80) == 0) return;
    Set(info, r.flag);
    if (AnySet(info, r.listed_members)) Set(info, r.listed_flag);
  }
};

}  // namespace

const IdentificationRules& DefaultIdentificationRules() { return kDefaultRules; }

void ApplyIdentificationRules(const IdentificationRules& rules, uint8_t pci_revision,
                              AdapterInfo& info) {
  // The new ID stays in the record, so later readers see 0x7A10 for a 0x7A11 board.
  if (info.device_id == rules.alias_from) info.device_id = rules.alias_to;
  const RuleRunner run{pci_revision, info};
  for (const IdentificationRule& rule : rules.rules) std::visit(run, rule);
}

}  // namespace vrx
