// A seam for tests: one step that finishes a file (its close, or the sync
// before it is renamed into place) fails after every write succeeded. No
// real file can be made to do that on demand, yet every promise about what
// is left under a final name depends on how such a failure is handled.
// The same goes for the unnamed temporary file vrxflash asks for first (the
// file systems that refuse one are not at hand where the tests run), and
// for the size vrxflash asks of a file it has just read.
//
// The steps consult FileStepFails; a test arms it with FailFileStep, or,
// for a program it starts, with the environment variable
// VRX_FAIL_FILE_STEP="close:PART", "sync:PART", "unnamed:PART" or
// "size:PART", several separated by ';' (read once per process). Only
// failures can be planted: nothing here makes a step succeed.
#pragma once

#include <string>

namespace vrx {

enum class FileStep {
  kClose,
  kSync,
  kUnnamed,  // creating a file without a name in the target's directory
  kSize,     // asking a file's size
};

// From now on `step` fails for every path that contains `path_part`; an
// empty `path_part` stops it.
void FailFileStep(FileStep step, const std::string& path_part);

// True when `step` must fail for `path`.
bool FileStepFails(FileStep step, const std::string& path);

}  // namespace vrx
