#include "command_line.h"

#include <cctype>

namespace vrx::fileapi {
namespace {

// Exactly, or else in another letter case (--Help, --JSON): no two options
// differ in case alone.
const OptionDef* FindLong(std::span<const OptionDef> defs, std::string_view name) {
  for (const OptionDef& d : defs)
    if (d.name == name) return &d;
  for (const OptionDef& d : defs)
    if (SameLetters(d.name, name)) return &d;
  return nullptr;
}

const OptionDef* FindShort(std::span<const OptionDef> defs, char c) {
  for (const OptionDef& d : defs)
    if (d.short_name == c) return &d;
  return nullptr;
}

}  // namespace

bool SameLetters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

bool ParsedArgs::Has(std::string_view name) const {
  for (const auto& [n, v] : options)
    if (n == name) return true;
  return false;
}

std::string ParsedArgs::Value(std::string_view name) const {
  std::string value;
  for (const auto& [n, v] : options)
    if (n == name) value = v;
  return value;
}

Result ParseArgs(int argc, char** argv, int first, std::span<const OptionDef> defs,
                 ParsedArgs& parsed) {
  bool options_ended = false;
  for (int i = first; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (options_ended || arg == "-" || arg.empty() || arg[0] != '-') {
      parsed.operands.emplace_back(arg);
      continue;
    }
    if (arg == "--") {
      options_ended = true;
      continue;
    }
    if (arg.starts_with("--")) {
      const std::size_t eq = arg.find('=');
      const std::string_view name = arg.substr(2, eq == std::string_view::npos ? eq : eq - 2);
      const OptionDef* def = FindLong(defs, name);
      if (def == nullptr)
        return Result::Failure("unknown option --" + std::string(name));
      if (!def->has_value) {
        if (eq != std::string_view::npos)
          return Result::Failure("--" + std::string(name) + " takes no value");
        parsed.options.emplace_back(std::string(def->name), std::string());
        continue;
      }
      if (eq != std::string_view::npos) {
        parsed.options.emplace_back(std::string(def->name), std::string(arg.substr(eq + 1)));
      } else if (i + 1 < argc) {
        parsed.options.emplace_back(std::string(def->name), std::string(argv[++i]));
      } else {
        return Result::Failure("--" + std::string(name) + " needs a value");
      }
      continue;
    }
    // A cluster of short flags: -qy. A short option with a value takes the
    // rest of the word or the next word.
    for (std::size_t k = 1; k < arg.size(); ++k) {
      const OptionDef* def = FindShort(defs, arg[k]);
      if (def == nullptr)
        return Result::Failure(std::string("unknown option -") + arg[k]);
      if (!def->has_value) {
        parsed.options.emplace_back(std::string(def->name), std::string());
        continue;
      }
      if (k + 1 < arg.size()) {
        parsed.options.emplace_back(std::string(def->name), std::string(arg.substr(k + 1)));
      } else if (i + 1 < argc) {
        parsed.options.emplace_back(std::string(def->name), std::string(argv[++i]));
      } else {
        return Result::Failure(std::string("-") + arg[k] + " needs a value");
      }
      break;
    }
  }
  return Result::Success();
}

}  // namespace vrx::fileapi
