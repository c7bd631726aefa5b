// Opens only regular files. A FIFO or a device given as an image or output
// path would block the call (a FIFO opened for writing waits for a reader
// for ever) or read endless data; such paths are refused at once.
#pragma once

#include <cstdio>
#include <string>

#include "platform/platform.h"

namespace vrx {

// fopen "rb" / "wb" for regular files; null for anything else, and when the
// file cannot be opened. A refused path is left as it was (not truncated).
std::FILE* OpenRegularFile(const std::string& path, FileMode mode);

}  // namespace vrx
