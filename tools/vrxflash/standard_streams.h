// The standard descriptors 0, 1 and 2. A program started with one of them
// closed would hand that number to the next file it opens (the board's ROM
// file, a device), and its progress lines or JSON document would then be
// written into that file. They are filled before anything else is opened.
#pragma once

namespace vrx::cli {

// Opens the null device onto each of 0, 1 and 2 that is closed. False when
// one is closed and cannot be filled: the run must not open anything.
bool FillClosedStandardDescriptors();

}  // namespace vrx::cli
