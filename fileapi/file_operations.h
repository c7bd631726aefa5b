// The library's file operations run without an adapter, on a platform that
// reaches files only: operations 0 and 4, and the edit of operation 3 with
// source 0 (read request.source_path, edit it, write request.image_path).
// vrxflash runs them on the system's files, the web page on files held in
// memory; both get the library's own texts.
#pragma once

#include "platform/platform.h"
#include "vrxvbios/vrx_diag.h"

namespace vrx::fileapi {

int LoadCompareFile(Platform& platform, const DiagRequest& request, DiagReply& reply);
int TableInformationFile(Platform& platform, const DiagRequest& request, DiagReply& reply);
int EditFile(Platform& platform, const DiagRequest& request, DiagReply& reply);

// True when the edits would set a clock, which needs the adapter's PLL
// reference divider.
bool EditsNeedAdapter(const DiagRequest& request, const DiagImageInfo& source);

// Why such an edit is refused without an adapter.
extern const char* const kClockEditNeedsAdapter;

}  // namespace vrx::fileapi
