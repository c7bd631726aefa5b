// Every file vrxflash reads is opened as the library opens its own: a
// regular file only, so that a FIFO, a device or a socket is refused at once
// instead of blocking the run or feeding it endless bytes, and no larger than
// the limit of its use, which is checked before a byte is read. A symbolic
// link is followed: what counts is the file it names.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vrx::cli {

// The largest flash part any board carries: no image or backup that is
// programmed or compared with the part is longer. A file that is only
// inspected (info, tables, map, edit) is bound by kLargestInspectedFile
// (file_size.h) instead.
constexpr std::uintmax_t kLargestInput = 0x20000;

// Empty when `path` can be read as an input of at most `limit` bytes; else
// the reason alone ("it is a directory").
std::string InputReason(const std::string& path, std::uintmax_t limit = kLargestInput);

// Empty when `path` can be read as an input of at most `limit` bytes; else
// why not, naming the file ("cannot read X: it is a directory").
std::string InputProblem(const std::string& path, std::uintmax_t limit = kLargestInput);

// InputProblem, reported; false when there is one.
bool Readable(const std::string& path, std::uintmax_t limit = kLargestInput);

// The whole file; false with the failure reported.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes,
                   std::uintmax_t limit = kLargestInput);

}  // namespace vrx::cli
