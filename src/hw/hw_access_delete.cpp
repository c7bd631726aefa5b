// The Context owns the call's HwAccess without including this layer.
#include "core/context.h"
#include "hw/hw_access.h"

namespace vrx {

template <>
void DeleteAbove<HwAccess>::operator()(HwAccess* object) const {
  delete object;
}

}  // namespace vrx
