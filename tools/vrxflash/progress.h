// The programming progress shown on stderr, driven by the library's
// progress callback: a bar with percent and elapsed time on a terminal (a
// spinner until the first percentage arrives) no wider than the terminal,
// plain "progress: N%" lines otherwise (one for each step of 10 %), nothing
// when quiet.
#pragma once

#include "vrxvbios/vrx_diag.h"

namespace vrx::cli {

enum class ProgressStyle { kNone, kLines, kBar };

// Stderr's kind decides between the bar and the lines.
ProgressStyle ChooseProgressStyle(bool quiet);

// One programming run: Begin before the call, End after it.
void BeginProgress(ProgressStyle style);
void EndProgress();

// The callback handed to the library in DiagRequest.progress_callback.
void VRX_CALL ReportProgress(int32_t percent);

}  // namespace vrx::cli
