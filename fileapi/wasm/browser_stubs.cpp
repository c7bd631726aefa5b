// What the WebAssembly module leaves out of the library, with the answer
// each one has in a browser: there is no adapter whose ROM a compare could
// open, and no test arms a failing file step there (the module has no
// threads, so the seam's lock would not build either).
#include "flash/rom_compare.h"
#include "platform/file_faults.h"

namespace vrx {

bool RomHolds(Context&, const uint8_t*, uint32_t) { return false; }

void FailFileStep(FileStep, const std::string&) {}

bool FileStepFails(FileStep, const std::string&) { return false; }

}  // namespace vrx
