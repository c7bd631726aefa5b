// A recording in words, one line per record: what `vrxflash recording
// show` prints, so that anyone can see what a recording holds before
// sending it.
#pragma once

#include <functional>
#include <string>

#include "hw/recording_format.h"

namespace vrx::recording {

// The first line: the format, and how many exchanges, records and calls.
std::string Summary(const Parsed& parsed);
// Hands each line of the dump of `parsed` after the summary to `line`
// (without its end); with `whole_runs`, every byte of every run, 16 a
// line, else the first 16 of each.
void Dump(const Parsed& parsed, bool whole_runs, const std::function<void(const std::string&)>& line);

}  // namespace vrx::recording
