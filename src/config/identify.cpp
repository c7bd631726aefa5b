#include "config/identify.h"

#include "config/identification_rules.h"
#include "hw/hw_access.h"

namespace vrx {

void IdentifyAdapter(Context& ctx) {
  AdapterInfo& info = ctx.adapter;
  // Rules only set flags, so those of an earlier call must go first.
  info.flags.fill(0);
  info.id_word_1 = 0;
  info.id_word_2 = 0;
  info.device_id = ctx.snapshot.pci_device_id;
  info.revision_nibble = static_cast<uint16_t>((ctx.hw->ReadReg32(0xE0) >> 16) & 0xF);
  ApplyIdentificationRules(DefaultIdentificationRules(), ctx.snapshot.pci_class_bytes[0], info);
}

}  // namespace vrx
