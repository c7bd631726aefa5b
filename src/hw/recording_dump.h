// A recording in words, one line per record: what `vrxflash recording
// show` prints, so that anyone can see what a recording holds before
// sending it.
#pragma once

#include <cstdio>

#include "hw/recording_format.h"

namespace vrx::recording {

// Writes the dump of `parsed` to `out`; with `whole_runs`, every byte of
// every run, else the first 16 of each.
void Dump(const Parsed& parsed, bool whole_runs, std::FILE* out);

}  // namespace vrx::recording
