// The rules that classify an adapter into variant and group flags, and the
// engine that runs them. The tables themselves are data in
// identification_rules.cpp; tests may run the engine on tables of their own.
#pragma once

#include <cstdint>
#include <span>
#include <variant>

#include "core/adapter_info.h"

namespace vrx {

constexpr int kAnyRevision = -1;

// Sets `flag` when the device ID matches, both identification words are 0
// and (unless kAnyRevision) the revision nibble equals `revision`.
struct LeafRule {
  uint16_t device_id;
  int revision;
  uint16_t flag;
};

// Sets `flag` when any member flag set so far is set or the device ID is
// listed; either list may be empty.
struct GroupRule {
  uint16_t flag;
  std::span<const uint16_t> member_flags;
  std::span<const uint16_t> device_ids;
};

// When `family_flag` is set and bit 7 of the PCI revision byte is set, sets
// `flag`, and `listed_flag` too when any of `listed_members` is set.
struct RevisionBitRule {
  uint16_t family_flag;
  uint16_t flag;
  uint16_t listed_flag;
  std::span<const uint16_t> listed_members;
};

using IdentificationRule = std::variant<LeafRule, GroupRule, RevisionBitRule>;

struct IdentificationRules {
  // Rewritten before the rules run, so both IDs classify alike.
  uint16_t alias_from;
  uint16_t alias_to;
  // In evaluation order: a group sees only flags set by rules before it.
  std::span<const IdentificationRule> rules;
};

// The product line's tables.
const IdentificationRules& DefaultIdentificationRules();

// Applies the alias to `info.device_id`, then every rule in order. The
// flags are not cleared here; `pci_revision` is configuration byte 0x08.
void ApplyIdentificationRules(const IdentificationRules& rules, uint8_t pci_revision,
                              AdapterInfo& info);

// Flag numbers of the default tables beyond the named ones.
enum RuleFlag : uint16_t {
  kFlagA7A10 = kFirstRuleFlag,
  kFlagA7A12Rev0,
  kFlagA7A12Rev1,
  kGroupACore,
  kFlagB7A30Rev0,
  kFlagB7A30Rev1,
  kFlagB7A31,
  kFlagC7A51,
  kFlagE7A70,
  kFlagF7A90,
  kFlagG7A20,
  kFlagH7AA0,
  kFlagI7AB0,
  kFlagJ7AC0,
  kFlagK7AD0,
  kFlagL7AE0,
  kFlagM7A80,
  kFlagN7A40,
  kFlagN7A41,
  kFlagO7A45,
  kFlagNORevisionB,
  kFlagNORevisionBListed,
  kRuleFlagEnd
};
static_assert(kRuleFlagEnd <= kFlagWords);

}  // namespace vrx
