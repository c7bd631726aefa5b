// GNU-style command lines: --name VALUE, --name=VALUE, -x short flags,
// "--" ending the options; options and operands may be mixed. A long name
// in another letter case is the same option (--Help).
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/result.h"

namespace vrx::fileapi {

struct OptionDef {
  std::string_view name;  // without the leading "--"
  char short_name;        // 0: none
  bool has_value;
};

struct ParsedArgs {
  std::vector<std::pair<std::string, std::string>> options;  // in command-line order
  std::vector<std::string> operands;

  bool Has(std::string_view name) const;
  // The last value given for `name` (empty when absent).
  std::string Value(std::string_view name) const;
};

// The same letters, upper and lower case alike.
bool SameLetters(std::string_view a, std::string_view b);

// Parses argv[first..argc). Fails with the usage error on an unknown
// option or a missing value.
Result ParseArgs(int argc, char** argv, int first, std::span<const OptionDef> defs,
                 ParsedArgs& parsed);

}  // namespace vrx::fileapi
