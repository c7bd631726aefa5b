// Named temporary files (.NAME.part-PID) that a vrxflash killed before it
// could remove them left behind. Nothing else ever removes them, so the
// next run that writes into the same directory does: only regular files of
// this user whose name is exactly of that form and whose process is gone.
// A symbolic link, a directory, another user's file and a file of a
// process that still runs are left as they are.
#pragma once

#include <string>

namespace vrx::cli {

// ".NAME.part-PID" for `name` and this process.
std::string NamedTempName(const std::string& name);

// Removes the leftovers in `directory` ("" is the current one). POSIX only;
// elsewhere nothing is removed.
void RemoveLeftovers(const std::string& directory);

}  // namespace vrx::cli
