// Files shown and edited without an adapter: the library's own operations
// 0 and 4 and its image editor, linked into vrxflash and run on a context
// that reaches files only (no ROM window, no registers).
#pragma once

#include <string>

#include "edits.h"
#include "file_api.h"
#include "file_operations.h"
#include "vrxvbios/vrx_diag.h"

namespace vrx::cli {

// The line shown beside a file shown without an adapter.
extern const char* const kNoAdapterLine;

int OfflineLoadCompare(const DiagRequest& request, DiagReply& reply);
int OfflineTableInformation(const DiagRequest& request, DiagReply& reply);

// The edit operation (3 with source 0): reads request.source_path, edits it
// and writes request.image_path, with the library's texts.
int OfflineEdit(const DiagRequest& request, DiagReply& reply);

}  // namespace vrx::cli
