// Placeholder until this part is built.
#include "core/text.h"
#include "entry/operations.h"

namespace vrx {
int16_t DetectOperation(Context&, void*, DiagReply& reply) {
  SetText(reply.message, "This operation is not available in this build.");
  return 1;
}
}  // namespace vrx
