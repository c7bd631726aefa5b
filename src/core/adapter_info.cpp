#include "core/adapter_info.h"

namespace vrx {

bool AdapterInfo::Supported() const {
  for (uint16_t f = FamilyA; f <= FamilyO; ++f)
    if (Has(f)) return true;
  return false;
}

bool AdapterInfo::WideRangeFamily() const {
  for (uint16_t f : {FamilyB, FamilyC, FamilyF, FamilyG, FamilyH, FamilyI, FamilyJ, FamilyK,
                     FamilyM, FamilyN, FamilyO})
    if (Has(f)) return true;
  return false;
}

}  // namespace vrx
