// The files a command reads, kept so that none of them is ever where the
// same command writes: `map a.rom --svg ./a.rom --force` would otherwise
// replace the image with its own picture. A file counts by what it is, not
// by how it is named: a hard link, a symbolic link or another spelling of
// the path is the same file.
#pragma once

#include <string>

namespace vrx::cli {

// Notes `path` as an input of this run (nothing when it cannot be looked at).
void NoteInput(const std::string& path);

// Empty when `output` is none of the noted inputs; else the refusal, naming
// both.
std::string OutputIsInput(const std::string& output);

}  // namespace vrx::cli
