/*
 * Passes a percentage to the host callback only when it changes.
 */
#include "core/progress.h"

namespace vrx {

void ProgressReporter::Report(int32_t percent) {
  if (percent == last_) return;
  last_ = percent;
  if (ctx_.progress) ctx_.progress(percent);
}

}  // namespace vrx
