#include "sim/board_file.h"

#include <cctype>
#include <functional>
#include <map>

#include "platform/platform.h"

namespace vrx::sim {
namespace {

// Reads a whole file through the platform; false when it cannot be opened.
// Stops one byte past `limit` so that an oversized file is recognised
// without reading all of it.
bool ReadFileBytes(Platform& files, const std::string& path, std::size_t limit,
                   std::vector<uint8_t>& out) {
  std::unique_ptr<File> file = files.OpenFile(path, FileMode::kRead);
  if (!file) return false;
  out.clear();
  uint8_t chunk[4096];
  // With `<=`, a file of exactly `limit` bytes gets one more read, which returns nothing and ends
  // the loop. A larger file leaves `out` longer than `limit`, by at most one chunk, and callers
  // detect it by comparing the size.
  while (out.size() <= limit) {
    std::size_t n = file->Read(chunk, sizeof chunk);
    out.insert(out.end(), chunk, chunk + n);
    if (n < sizeof chunk) break;
  }
  file->Close();
  return true;
}

// Words are runs of non-space characters with no quoting, so a path containing a space becomes two
// words. A carriage return counts as space, which lets CRLF text parse like LF text. A blank line
// gives an empty vector.
std::vector<std::string> SplitWords(std::string_view line) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
    std::size_t start = i;
    while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) ++i;
    // Trailing space brings `i` to the end with nothing after `start`; the test keeps that from
    // adding an empty word.
    if (i > start) words.emplace_back(line.substr(start, i - start));
  }
  return words;
}

// Accepts decimal, or hex after 0x, and the whole word must be digits: no sign, no suffix. A
// leading zero does not mean octal, so "010" is 10. A bare "0x" is too short for the prefix test
// and fails as decimal at the 'x'. `value` is untouched on failure.
bool ParseNumber(const std::string& text, uint32_t& value) {
  int base = 10;
  std::size_t i = 0;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    i = 2;
  }
  if (i >= text.size()) return false;
  uint64_t v = 0;
  for (; i < text.size(); ++i) {
    char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
    int digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else return false;
    v = v * base + digit;
    // Checking after each digit keeps `v` within 32 bits before the next multiplication, so the
    // 64-bit sum cannot wrap however long the word is. 4294967295 passes; 4294967296 is refused at
    // its last digit.
    if (v > 0xFFFFFFFFull) return false;
  }
  value = static_cast<uint32_t>(v);
  return true;
}

// A word of the board file inside an error text: quoted, with anything
// that is not printable escaped, and cut so that a line of garbage cannot
// flood the message.
std::string Quoted(const std::string& word) {
  // Counts characters of the word, not of the output: an escaped one takes four, so 40 control
  // bytes print as 160 characters.
  constexpr std::size_t kShown = 40;
  std::string out = "'";
  for (std::size_t i = 0; i < word.size() && i < kShown; ++i) {
    const unsigned char c = static_cast<unsigned char>(word[i]);
    // The backslash and the quote are escaped too, so an escape or the closing quote in a message
    // cannot be confused with text from the word.
    if (c >= 0x20 && c < 0x7F && c != '\\' && c != '\'') {
      out += static_cast<char>(c);
    } else {
      static const char kHex[] = "0123456789ABCDEF";
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  if (word.size() > kShown) out += "...";
  return out + "'";
}

// Where the values of a fault line go.
struct FaultTargets {
  ChipFaults& chip;
  std::optional<uint32_t>& fail_after;
  std::vector<RefusedRequest>& refused;
};

// One value of a fault: its largest value and, for a value that must be at
// least 1, what a 0 says.
struct FaultValue {
  uint32_t max = 0xFFFFFFFF;
  const char* zero_text = nullptr;
};

// One kind of fault: its name, the values that must follow it and those
// that may follow them, and what it sets from them (`count` values given).
struct FaultKind {
  const char* name;
  std::size_t required;
  std::size_t optional;
  FaultValue values[2];
  void (*apply)(FaultTargets& to, const uint32_t* values, std::size_t count);
};

constexpr FaultValue kAnyValue{};

const FaultKind kFaultKinds[] = {
    {"refuse-request", 2, 0, {kAnyValue, {0xFFFFFFFF, "refuse-request occurrence must be at least 1"}},
     [](FaultTargets& to, const uint32_t* v, std::size_t) { to.refused.push_back({v[0], v[1]}); }},
    {"no-erase", 0, 0, {},
     [](FaultTargets& to, const uint32_t*, std::size_t) { to.chip.no_erase = true; }},
    {"ignore-protect", 0, 0, {},
     [](FaultTargets& to, const uint32_t*, std::size_t) { to.chip.ignore_protect = true; }},
    // An optional count of operations (transfers) that still end normally.
    {"stuck-busy", 0, 1, {kAnyValue},
     [](FaultTargets& to, const uint32_t* v, std::size_t n) {
       to.chip.stuck_busy = true;
       to.chip.stuck_busy_after = n ? v[0] : 0;
     }},
    {"controller-stuck", 0, 1, {kAnyValue},
     [](FaultTargets& to, const uint32_t* v, std::size_t n) {
       to.chip.controller_stuck = true;
       to.chip.controller_stuck_after = n ? v[0] : 0;
     }},
    {"disturb", 2, 0, {kAnyValue, {0xFFFFFFFF, "disturb operation must be at least 1"}},
     [](FaultTargets& to, const uint32_t* v, std::size_t) {
       to.chip.disturb_offset = v[0];
       to.chip.disturb_op = v[1];
     }},
    // An offset alone: every program of the byte; with a count: the first ones.
    {"bitflip", 1, 1, {kAnyValue, {0xFFFFFFFF, "bitflip count must be at least 1"}},
     [](FaultTargets& to, const uint32_t* v, std::size_t n) {
       to.chip.bitflip = true;
       to.chip.bitflip_offset = v[0];
       if (n == 2) to.chip.bitflip_count = v[1];
     }},
    {"hold-busy", 2, 0, {{0xFFFFFFFF, "hold-busy operation must be at least 1"}, {3600000, nullptr}},
     [](FaultTargets& to, const uint32_t* v, std::size_t) {
       to.chip.hold_busy_op = v[0];
       to.chip.hold_busy_ms = v[1];
     }},
    {"hold-controller", 2, 0,
     {{0xFFFFFFFF, "hold-controller transfer must be at least 1"}, {3600000, nullptr}},
     [](FaultTargets& to, const uint32_t* v, std::size_t) {
       to.chip.hold_controller_transfer = v[0];
       to.chip.hold_controller_ms = v[1];
     }},
    {"driver-fail-after", 1, 0, {kAnyValue},
     [](FaultTargets& to, const uint32_t* v, std::size_t) { to.fail_after = v[0]; }},
    {"slow", 1, 0, {{1000000, "slow factor must be at least 1"}},
     [](FaultTargets& to, const uint32_t* v, std::size_t) { to.chip.slow_factor = v[0]; }},
};

// One line being interpreted; every failure records its reason.
class LineParser {
 public:
  // `words` must not be empty: key() reads the first one and Expect subtracts it from the size.
  // `reason` is kept by reference and must outlive the parser.
  LineParser(std::vector<std::string> words, std::string& reason)
      : words_(std::move(words)), reason_(reason) {}

  const std::string& key() const { return words_[0]; }

  // The line must hold exactly `count` values after the key.
  bool Expect(std::size_t count) {
    if (words_.size() - 1 < count) {
      reason_ = "missing value for " + Quoted(key());
      return false;
    }
    if (words_.size() - 1 > count) {
      // The first surplus word is the one named: for "rom a b" with `count` 1 this is words_[2],
      // "b".
      reason_ = "unexpected " + Quoted(words_[count + 1]);
      return false;
    }
    return true;
  }

  // Counts from 0 after the key, without a bounds check, so callers establish the word count
  // first.
  const std::string& Word(std::size_t i) const { return words_[i + 1]; }

  // `max` is inclusive, and `out` is written only when both checks pass.
  bool Number(std::size_t i, uint32_t max, uint32_t& out) {
    uint32_t v;
    if (!ParseNumber(Word(i), v)) {
      reason_ = "bad number " + Quoted(Word(i));
      return false;
    }
    if (v > max) {
      // The word can appear unquoted here because ParseNumber has already accepted it, so it holds
      // only digits and perhaps a hex prefix.
      reason_ = "value " + Word(i) + " out of range for " + Quoted(key());
      return false;
    }
    out = v;
    return true;
  }

  // `max` must fit in T, since the cast would silently drop higher bits; the 16-bit IDs therefore
  // pass 0xFFFF.
  template <typename T>
  bool Value(uint32_t max, T& out) {
    uint32_t v;
    if (!Expect(1) || !Number(0, max, v)) return false;
    out = static_cast<T>(v);
    return true;
  }

  // A word from a fixed set of choices, each with the value it stands for.
  template <typename T>
  bool Choice(std::initializer_list<std::pair<const char*, T>> choices, T& out) {
    if (!Expect(1)) return false;
    for (const auto& [name, value] : choices) {
      // The comparison is exact and case-sensitive, so "ON" does not match "on".
      if (Word(0) == name) {
        out = value;
        return true;
      }
    }
    reason_ = "bad value " + Quoted(Word(0)) + " for " + Quoted(key());
    return false;
  }

  bool Switch(bool& out) {
    return Choice<bool>({{"on", true}, {"off", false}, {"1", true}, {"0", false}}, out);
  }

  // A fault line: the fault's name, then the values its row of kFaultKinds
  // takes.
  bool Fault(FaultTargets targets);

 private:
  std::vector<std::string> words_;
  // The same string that ParseBoard hands to the handler, so a reason set by either ends up in the
  // same message.
  std::string& reason_;
};

bool LineParser::Fault(FaultTargets targets) {
  if (words_.size() < 2) return Expect(1);
  const std::string& name = Word(0);
  const FaultKind* kind = nullptr;
  for (const FaultKind& k : kFaultKinds)
    if (name == k.name) kind = &k;
  if (!kind) {
    reason_ = "unknown fault " + Quoted(name);
    return false;
  }
  const std::size_t count = words_.size() - 2;
  if (count < kind->required) {
    reason_ = "missing value for 'fault " + name + "'";
    return false;
  }
  const std::size_t most = kind->required + kind->optional;
  if (count > most) {
    reason_ = "unexpected " + Quoted(Word(most + 1));
    return false;
  }
  uint32_t values[2] = {};
  for (std::size_t i = 0; i < count; ++i)
    if (!Number(i + 1, kind->values[i].max, values[i])) return false;
  for (std::size_t i = 0; i < count; ++i) {
    if (values[i] == 0 && kind->values[i].zero_text) {
      reason_ = kind->values[i].zero_text;
      return false;
    }
  }
  kind->apply(targets, values, count);
  return true;
}

// What a handler can reach besides its words. `board` refers to the config still being built, and
// `line` counts from 1 once parsing starts.
struct ParseState {
  Platform& files;
  std::string directory;
  BoardConfig& board;
  int line = 0;
};

using KeyHandler = std::function<bool(LineParser&, ParseState&, std::string&)>;

// Pairs are appended in file order and duplicates are kept. `max_offset` is the last dword's
// offset: 0xFFFC for registers, 0xFC for the PLL, where an offset is index x 4 and so ends at
// index 63.
bool RegisterPair(LineParser& p, uint32_t max_offset,
                  std::vector<std::pair<uint32_t, uint32_t>>& out, std::string& reason) {
  uint32_t offset, value;
  if (!p.Expect(2) || !p.Number(0, max_offset, offset) || !p.Number(1, 0xFFFFFFFF, value))
    return false;
  if (offset % 4 != 0) {
    reason = "offset " + p.Word(0) + " is not a multiple of 4";
    return false;
  }
  out.emplace_back(offset, value);
  return true;
}

// The image is read while parsing, so an unreadable file is reported against its own line. A
// second `rom` line replaces the first one's bytes, because ReadFileBytes clears the vector.
bool RomKey(LineParser& p, ParseState& s, std::string& reason) {
  if (!p.Expect(1)) return false;
  std::string path = ResolvePath(s.directory, p.Word(0));
  if (!ReadFileBytes(s.files, path, kMaxRomFileSize, s.board.rom_contents)) {
    reason = "cannot read rom file '" + path + "'";
    return false;
  }
  if (s.board.rom_contents.size() > kMaxRomFileSize) {
    reason = "rom file '" + path + "' is larger than 128 KiB";
    return false;
  }
  // Set only after the size check, so in an accepted board a non-empty path means that its
  // contents were loaded.
  s.board.rom_path = path;
  return true;
}

const std::map<std::string, KeyHandler>& Handlers() {
  static const std::map<std::string, KeyHandler> handlers = {
      {"vendor_id", [](LineParser& p, ParseState& s, std::string&) {
         return p.Value(0xFFFF, s.board.vendor_id); }},
      {"device_id", [](LineParser& p, ParseState& s, std::string&) {
         return p.Value(0xFFFF, s.board.device_id); }},
      {"revision", [](LineParser& p, ParseState& s, std::string&) {
         return p.Value(0xFF, s.board.revision); }},
      {"rev_nibble", [](LineParser& p, ParseState& s, std::string&) {
         return p.Value(0xF, s.board.rev_nibble); }},
      {"rom_type", [](LineParser& p, ParseState& s, std::string&) {
         return p.Value(0xF, s.board.rom_type); }},
      {"flash", [](LineParser& p, ParseState& s, std::string&) {
         if (!p.Expect(1)) return false;
         s.board.flash = p.Word(0);
         s.board.flash_line = s.line;
         return true; }},
      {"wiring", [](LineParser& p, ParseState& s, std::string&) {
         return p.Choice<bool>({{"straight", false}, {"swapped", true}},
                               s.board.wiring_swapped); }},
      {"protect", [](LineParser& p, ParseState& s, std::string&) {
         return p.Switch(s.board.protect); }},
      {"rom", RomKey},
      {"persist", [](LineParser& p, ParseState& s, std::string&) {
         return p.Switch(s.board.persist); }},
      {"fast_write", [](LineParser& p, ParseState& s, std::string&) {
         return p.Switch(s.board.fast_write); }},
      {"os", [](LineParser& p, ParseState& s, std::string&) {
         return p.Choice<DriverOs>({{"nt", DriverOs::kNt}, {"9x", DriverOs::k9x}},
                                   s.board.os); }},
      {"timing", [](LineParser& p, ParseState& s, std::string&) {
         int mode = 0;
         if (!p.Choice<int>({{"datasheet", 1}, {"none", 0}, {"max", 2}}, mode)) return false;
         s.board.timing_datasheet = mode != 0;
         s.board.timing_max = mode == 2;
         return true; }},
      {"clock", [](LineParser& p, ParseState& s, std::string&) {
         return p.Choice<bool>({{"virtual", true}, {"real", false}},
                               s.board.clock_virtual); }},
      {"rom_decode", [](LineParser& p, ParseState& s, std::string&) {
         return p.Switch(s.board.rom_decode); }},
      {"reg", [](LineParser& p, ParseState& s, std::string& reason) {
         return RegisterPair(p, 0xFFFC, s.board.regs, reason); }},
      {"pll", [](LineParser& p, ParseState& s, std::string& reason) {
         return RegisterPair(p, 0xFC, s.board.plls, reason); }},
      {"write_gate", [](LineParser& p, ParseState& s, std::string& reason) {
         uint32_t offset, mask;
         if (!p.Expect(2) || !p.Number(0, 0xFFFC, offset) || !p.Number(1, 0xFFFFFFFF, mask))
           return false;
         if (offset % 4 != 0 || mask == 0) {
           reason = "write_gate needs a dword offset and a non-zero mask";
           return false;
         }
         s.board.write_gate = std::make_pair(offset, mask);
         return true; }},
      {"fault", [](LineParser& p, ParseState& s, std::string&) {
         return p.Fault({s.board.faults, s.board.driver_fail_after, s.board.refused_requests}); }},
  };
  return handlers;
}

// Either character starts a comment even inside a word: "rom a#1.bin" is read as "rom a".
std::string_view StripComment(std::string_view line) {
  std::size_t cut = line.find_first_of(";#");
  return cut == std::string_view::npos ? line : line.substr(0, cut);
}

}  // namespace

std::string DirectoryOf(const std::string& path) {
  std::size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? std::string() : path.substr(0, cut);
}

std::string ResolvePath(const std::string& directory, const std::string& path) {
  // A leading separator of either kind counts as absolute, and so does a colon in second place, as
  // in "C:\roms\a.bin".
  bool absolute = !path.empty() && (path[0] == '/' || path[0] == '\\' ||
                                    (path.size() > 1 && path[1] == ':'));
  if (absolute || directory.empty()) return path;
  // A backslash is used only when the directory has backslashes and no slashes: "C:\sim" gives
  // "C:\sim\a.bin", while "boards" gives "boards/a.bin".
  char separator = directory.find('\\') != std::string::npos &&
                           directory.find('/') == std::string::npos
                       ? '\\'
                       : '/';
  return directory + separator + path;
}

bool ParseBoard(std::string_view text, const std::string& board_path, Platform& files,
                BoardConfig& out, std::string& error) {
  // Handlers fill this local through `state`, so `out` keeps its old value when a line fails.
  BoardConfig board;
  board.board_path = board_path;
  ParseState state{files, DirectoryOf(board_path), board};
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // Without a final newline the last line still counts: `line` has taken the rest, and the empty
    // view ends the loop.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    // Counted before blank and comment lines are skipped, so the number matches what an editor
    // shows.
    ++state.line;
    std::vector<std::string> words = SplitWords(StripComment(line));
    // Also upholds LineParser's need for at least one word.
    if (words.empty()) continue;
    std::string reason;
    LineParser parser(std::move(words), reason);
    auto handler = Handlers().find(parser.key());
    bool ok;
    if (handler == Handlers().end()) {
      reason = "unknown key " + Quoted(parser.key());
      ok = false;
    } else {
      ok = handler->second(parser, state, reason);
    }
    if (!ok) {
      error = board_path + ":" + std::to_string(state.line) + ": " + reason;
      return false;
    }
  }
  // Moved only after the loop, since `state` refers to `board` until the last handler has run.
  out = std::move(board);
  return true;
}

bool LoadBoardFile(const std::string& board_path, Platform& files, BoardConfig& out,
                   std::string& error) {
  std::vector<uint8_t> bytes;
  // Board files are a few lines; anything near a megabyte is not one.
  if (!ReadFileBytes(files, board_path, 1 << 20, bytes)) {
    error = board_path + ": cannot open board file";
    return false;
  }
  if (bytes.size() > (1u << 20)) {
    error = board_path + ": board file is too large";
    return false;
  }
  // An image given where the board belongs (--sim sample.rom) is named as
  // one, not taken apart as a board line of binary bytes.
  if (bytes.size() >= 2 && bytes[0] == 0x55 && bytes[1] == 0xAA) {
    error = board_path + ": this is an image, not a board file";
    return false;
  }
  std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return ParseBoard(text, board_path, files, out, error);
}

}  // namespace vrx::sim
