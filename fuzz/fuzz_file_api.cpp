// The file interface of the web page and vrxflash's offline commands: the
// input is the file, and its length picks one of eight calls: info, tables,
// map, or one of the five edits. One call an input, not all of them: each
// reads the whole file into buffers of its own, so that four calls in a row
// cost four times as much while reaching nothing that one call an input
// does not reach too.
// Every answer must be well formed: a known status, a text on success and an
// error text on failure, JSON that parses, a whole SVG, an edited image of
// the image's own length.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "vrx_file.h"

namespace {

constexpr const char* kEdits[] = {
    "",
    "--part-number\n113-7A100-202\n",
    "--header-bytes\n16.2.0.1\n--header-word-30\n0x1234\n",
    "--tv-standard\n0x01\n--multimedia\n00 11 22 33 44 55 66 77 88 99 AA BB\n",
    "--apply-registers\n2\n--register\nreg-0x154=0x31601100\n--register\npll-0x0a=7\n",
};

void Require(bool ok) {
  if (!ok) __builtin_trap();
}

// The checker is the oracle, not the code under test: it is built without
// coverage, so that its walk over every character of a document neither
// slows the target nor counts as coverage for the fuzzer to chase.
#define VRX_ORACLE __attribute__((no_sanitize("coverage")))

// A JSON value, recursively; false at the first thing out of place.
class Json {
 public:
  explicit Json(std::string_view t) : t_(t) {}
  VRX_ORACLE bool Whole() { return Value(0) && (Blank(), at_ == t_.size()); }

 private:
  VRX_ORACLE bool Value(int depth) {
    Blank();
    if (at_ >= t_.size() || depth > 16) return false;
    switch (t_[at_]) {
      case '{': return Members(depth, '}', true);
      case '[': return Members(depth, ']', false);
      case '"': return String();
      default: return Word();
    }
  }
  VRX_ORACLE bool Members(int depth, char close, bool keyed) {
    ++at_;
    Blank();
    if (Take(close)) return true;
    do {
      if (keyed && !(Blank(), String() && (Blank(), Take(':')))) return false;
      if (!Value(depth + 1)) return false;
      Blank();
    } while (Take(','));
    return Take(close);
  }
  VRX_ORACLE bool String() {
    if (!Take('"')) return false;
    while (at_ < t_.size() && t_[at_] != '"') {
      const unsigned char c = static_cast<unsigned char>(t_[at_++]);
      if (c < 0x20) return false;
      if (c == '\\' && at_++ >= t_.size()) return false;
    }
    return Take('"');
  }
  VRX_ORACLE bool Word() {
    const std::size_t start = at_;
    while (at_ < t_.size() && std::strchr("-+.eE0123456789truefalsn", t_[at_]) != nullptr) ++at_;
    return at_ > start;
  }
  VRX_ORACLE void Blank() {
    while (at_ < t_.size() && std::strchr(" \n\t\r", t_[at_]) != nullptr) ++at_;
  }
  VRX_ORACLE bool Take(char c) {
    if (at_ >= t_.size() || t_[at_] != c) return false;
    ++at_;
    return true;
  }
  std::string_view t_;
  std::size_t at_ = 0;
};

// Every answer carries vrxflash --json's document: the reply's, or the
// error document of a refusal before any reply.
void CheckAnswer(VrxFileResult* r) {
  Require(r != nullptr);
  const int status = vrx_result_status(r);
  Require(status == 0 || status == 1);
  const bool said = *vrx_result_text(r) != '\0', erred = *vrx_result_error(r) != '\0';
  Require(status == 0 ? said : erred && !said);
  Require(Json(vrx_result_json(r)).Whole());
}

// The calls an input's length picks from: the edits are the last five.
enum Call { kInfo, kTables, kMap, kFirstEdit };

void Map(const uint8_t* file, size_t length) {
  VrxFileResult* map = vrx_file_map(file, length, "f.rom");
  CheckAnswer(map);
  if (vrx_result_status(map) == 0) {
    const std::string_view svg(reinterpret_cast<const char*>(vrx_result_bytes(map)),
                               vrx_result_size(map));
    Require(svg.starts_with("<?xml") && svg.ends_with("</svg>\n"));
  }
  vrx_result_free(map);
}

void Edit(const uint8_t* file, size_t length, const char* edit) {
  const VrxFileTime now = {2026, 1, 5, 10, 30};
  VrxFileResult* edited = vrx_file_edit(file, length, "f.rom", "g.rom", edit, &now);
  CheckAnswer(edited);
  if (vrx_result_status(edited) == 0) Require(length > 2 && vrx_result_size(edited) == file[2] * 512u);
  vrx_result_free(edited);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr size_t kCalls = kFirstEdit + sizeof kEdits / sizeof kEdits[0];
  const size_t call = size % kCalls;
  switch (call) {
    case kInfo: {
      VrxFileResult* info = vrx_file_info(data, size, "f.rom");
      CheckAnswer(info);
      vrx_result_free(info);
      break;
    }
    case kTables: {
      VrxFileResult* tables = vrx_file_tables(data, size, "f.rom");
      CheckAnswer(tables);
      vrx_result_free(tables);
      break;
    }
    case kMap: Map(data, size); break;
    default: Edit(data, size, kEdits[call - kFirstEdit]); break;
  }
  return 0;
}
