// A comparison of two image files (image_diff.h) as vrxflash diff prints
// it: text for a person, or its JSON document.
#pragma once

#include <string>

#include "image_diff.h"

namespace vrx::cli {

// diff's exit statuses, as cmp and diff give them: the files are the same,
// they differ, or they could not be compared.
constexpr int kDiffSame = 0;
constexpr int kDiffDiffer = 1;
constexpr int kDiffTrouble = 2;

// The names are the files' names as the texts show them.
std::string DiffText(const ImageDiff& diff, const std::string& a, const std::string& b);
// {"exit":0|1,"same":...,...}
std::string DiffJson(const ImageDiff& diff, const std::string& a, const std::string& b);

}  // namespace vrx::cli
