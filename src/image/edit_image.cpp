// Placeholder until this part is built.
#include "core/text.h"
#include "image/edit_image.h"

namespace vrx {
int16_t EditImage(Context&, uint8_t*, uint32_t, const DiagRequest&, char* message) {
  SetText(message, 1024, "Image editing is not available in this build.");
  return 1;
}
}  // namespace vrx
