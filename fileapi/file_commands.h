// vrxflash's file commands without an adapter, run on bytes: what
// `vrxflash info`, `tables`, `map` and `edit` show and write for a file when
// no adapter is there, from the same code. The web page runs these.
#pragma once

#include <cstdint>
#include <ctime>
#include <span>
#include <string>
#include <vector>

#include "image_diff.h"

namespace vrx::fileapi {

struct CommandOutput {
  int status = 0;             // vrxflash's exit status: 0, 1, or 64 for a bad edit value (diff: 0, 1, 2)
  std::string text;           // what vrxflash prints on standard output
  std::string error;          // what went wrong, in words (its "vrxflash: " lines, unprefixed)
  std::string json;           // vrxflash --json's document for the same command, byte for byte
  std::vector<uint8_t> bytes; // map: the SVG; edit: the edited image
};

// `name` is the file's name as the texts show it.

// Status 1 with the error vrxflash shows when a file of `size` bytes is too
// large to be inspected (see file_size.h); status 0 and nothing else when it
// is not. Every command below checks it first; a caller that has not read
// the file yet asks it before reading.
CommandOutput SizeCheckCommand(std::uintmax_t size, const std::string& name);
CommandOutput InfoCommand(std::span<const uint8_t> file, const std::string& name);
CommandOutput TablesCommand(std::span<const uint8_t> file, const std::string& name);
CommandOutput MapCommand(std::span<const uint8_t> file, const std::string& name);

// `flags` are edit's flags as on its command line (--part-number 113-..., ...);
// the edited image is named `out_name` and stamped with the time `now`.
CommandOutput EditCommand(std::span<const uint8_t> file, const std::string& name,
                          const std::string& out_name, const std::vector<std::string>& flags,
                          const std::tm& now);

// The comparison itself, for files within the size rule.
ImageDiff DiffFiles(std::span<const uint8_t> a, const std::string& a_name,
                    std::span<const uint8_t> b, const std::string& b_name);

// `vrxflash diff A B`: how two files differ (image_diff.h, diff_text.h).
// Status 0 when they are the same, 1 when they differ, 2 when one cannot be
// compared (too large to be inspected); the JSON is diff's document.
CommandOutput DiffCommand(std::span<const uint8_t> a, const std::string& a_name,
                          std::span<const uint8_t> b, const std::string& b_name);

}  // namespace vrx::fileapi
