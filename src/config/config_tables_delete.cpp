// The Context owns the call's configuration tables without including this
// layer.
#include "config/config_tables.h"
#include "core/context.h"

namespace vrx {

template <>
void DeleteAbove<ConfigTables>::operator()(ConfigTables* object) const {
  delete object;
}

}  // namespace vrx
