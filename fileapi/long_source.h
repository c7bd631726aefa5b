// An edit's source longer than the library's image buffer (128 KiB): a
// network card's option ROM, or a device's ROM of several images. The
// first image always lies in the buffer (its length byte counts at most
// 255 blocks of 512 bytes), so the buffer's bytes are edited as a file of
// their own and what the source holds past them is copied after them
// unchanged, as the bytes after the first image of a shorter file are.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "memory_files.h"
#include "platform/platform.h"

namespace vrx::fileapi {

// True for a source longer than the buffer (and no longer than the file
// commands inspect): its first 128 KiB put into `head` under `path`, the
// rest in `tail`. False, with nothing put, for any other source, which the
// edit then opens itself (and refuses, with its reason, if it must).
bool SplitLongSource(Platform& platform, const std::string& path, MemoryFilesPlatform& head,
                     std::vector<uint8_t>& tail);

}  // namespace vrx::fileapi
