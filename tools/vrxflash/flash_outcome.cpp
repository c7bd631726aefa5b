#include "flash_outcome.h"

#include <algorithm>
#include <cstring>

namespace vrx::cli {
namespace {

// What one line of the reply says.
enum class Says {
  kNeutral,         // part of a longer text; says nothing by itself
  kNothingWritten,  // a refusal before the part was touched
  kAlreadyHeld,     // refused: the ROM already holds the image
  kVerified,        // the image was written and read back whole
  kNotProtected,    // the protection test found the part writable
  kWriteFailed,     // programming or its check failed
  kHoldsNew,        // the library read the part back: the new image
  kHoldsOld,        // the library read the part back: its old contents
  kHoldsNeither,    // the library read the part back: neither
  kUnclear,         // the part may or may not have been written
  kRefusedBefore,   // the library's own check: refused before any write, nothing written
  kRefused,         // the driver refused requests: no other line can be taken at its word
};

enum class Match { kIs, kStarts, kEnds };

struct FlashLine {
  std::string_view text;
  Match match;
  Says says;
};

// Every line the flash operation ends with, and what it means for the part.
// The first row that matches a line decides it ("Verify Error: ... bytes
// verified." is a failure before it is a verification).
constexpr FlashLine kFlashLines[] = {
    // Refusals before the part is touched.
    {"No ASIC entry in ", Match::kStarts, Says::kNothingWritten},
    {"File open error.", Match::kEnds, Says::kNothingWritten},
    {"File read error.", Match::kIs, Says::kNothingWritten},
    {"Zero byte read.", Match::kIs, Says::kNothingWritten},
    {"Memory allocation error.", Match::kIs, Says::kNothingWritten},
    {"is cut short and is not a whole image.", Match::kEnds, Says::kNothingWritten},
    {"ASIC DeviceID does not match", Match::kStarts, Says::kNothingWritten},
    {"Invalid BIOS image, can't flash ROM!", Match::kIs, Says::kNothingWritten},
    {"55AA not found in rom file.", Match::kIs, Says::kNothingWritten},
    {"Length in ROM header = 0 in rom file.", Match::kIs, Says::kNothingWritten},
    {"Rom file data checksum error.", Match::kIs, Says::kNothingWritten},
    {"Flash not detected.", Match::kIs, Says::kNothingWritten},
    {"Rom mapping error.", Match::kIs, Says::kNothingWritten},
    {"SetupAccess() fail.", Match::kIs, Says::kNothingWritten},
    {"Flash type unknown.", Match::kIs, Says::kNothingWritten},
    {"File too large.", Match::kIs, Says::kNothingWritten},
    {"Serial flash not detected.", Match::kIs, Says::kNothingWritten},
    {"The access driver refused requests before the ROM was written", Match::kStarts,
     Says::kRefusedBefore},
    {"Nothing was written.", Match::kIs, Says::kNothingWritten},
    {"FW is enabled, please close all applications and reboot system", Match::kIs,
     Says::kNothingWritten},
    {"Flash type = ", Match::kStarts, Says::kNeutral},
    {"Rom already programmed.", Match::kIs, Says::kAlreadyHeld},
    {"Can't re-program ROM with same image.", Match::kIs, Says::kNeutral},
    // Programming and its checks.
    {"Verify Error:", Match::kStarts, Says::kWriteFailed},
    {"Write Error", Match::kStarts, Says::kWriteFailed},
    {"Error: ", Match::kStarts, Says::kWriteFailed},
    {"Flash ROM checksum error.", Match::kIs, Says::kWriteFailed},
    {"ROM contents not restored", Match::kStarts, Says::kWriteFailed},
    {"The part may hold a partly written image", Match::kStarts, Says::kWriteFailed},
    {"The access driver refused requests while the written ROM was being checked",
     Match::kStarts, Says::kWriteFailed},
    // A whole-part restore (VRX_FLASH_WHOLE_PART).
    {"The part may hold a partly written copy", Match::kStarts, Says::kWriteFailed},
    {"The access driver refused requests while the written part was being verified",
     Match::kStarts, Says::kWriteFailed},
    {"The part already holds every byte of ", Match::kStarts, Says::kNeutral},
    {" bytes written.", Match::kEnds, Says::kNeutral},
    {" bytes after the image written from the file and verified.", Match::kEnds, Says::kNeutral},
    {"Flash ROM is locked.", Match::kIs, Says::kNeutral},
    {"Flash ROM checksum OK.", Match::kIs, Says::kNeutral},
    {" bytes verified.", Match::kEnds, Says::kVerified},
    // The protection test.
    {"Flash ROM is unlocked.", Match::kIs, Says::kNotProtected},
    {"CheckLock Error: Serial Flash ROM is not locked.", Match::kIs, Says::kNotProtected},
    {"CheckLock Error: write is not disabled.", Match::kIs, Says::kNotProtected},
    {"CheckLock: write is not disabled.", Match::kIs, Says::kNotProtected},
    {"CheckLock timeout", Match::kStarts, Says::kUnclear},
    // The library's own read-back after a failed step.
    {"The part holds the new image, verified.", Match::kIs, Says::kHoldsNew},
    {"The part still holds its old contents, verified.", Match::kIs, Says::kHoldsOld},
    {"The part holds neither the new image nor its old contents", Match::kStarts,
     Says::kHoldsNeither},
    // Failures that may come before or after the write.
    {"Error in accessing ROM.", Match::kIs, Says::kUnclear},
    {"Cannot write to FW registry key", Match::kIs, Says::kUnclear},
    // The call's own line for every refused request, after the rows above.
    {"The access driver refused ", Match::kStarts, Says::kRefused},
};

bool Matches(const FlashLine& row, std::string_view line) {
  switch (row.match) {
    case Match::kIs: return line == row.text;
    case Match::kStarts: return line.starts_with(row.text);
    case Match::kEnds: return line.ends_with(row.text);
  }
  return false;
}

// What each kind of line was seen in the reply; a line no row knows
// counts as unclear, but does not outweigh a line that is clear.
struct Seen {
  bool any[static_cast<int>(Says::kRefused) + 1] = {};
  bool unknown = false;
  bool operator[](Says s) const { return any[static_cast<int>(s)]; }
};

Seen ReadLines(std::string_view text) {
  Seen seen;
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    std::string_view line = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
    if (line.empty()) continue;
    const auto row = std::find_if(std::begin(kFlashLines), std::end(kFlashLines),
                                  [&](const FlashLine& r) { return Matches(r, line); });
    if (row == std::end(kFlashLines))
      seen.unknown = true;
    else
      seen.any[static_cast<int>(row->says)] = true;
  }
  return seen;
}

}  // namespace

FlashReading ReadFlashReply(int status, std::string_view message) {
  const Seen seen = ReadLines(message);
  FlashReading r;
  // Every setup failure but the fast-write registry's comes before the
  // operation runs.
  if (status == kExitSetup && !seen[Says::kUnclear]) {
    r.outcome = FlashOutcome::kNothingWritten;
    return r;
  }
  const bool failed = seen[Says::kHoldsNeither] || seen[Says::kWriteFailed];
  if (seen[Says::kRefused] && !failed && !seen[Says::kRefusedBefore]) {
    // A refusal outweighs every other reading of the reply: a check, a
    // comparison or an identification made through the driver may have
    // read its zeros. Only the part read back again tells.
    r.read_back = true;
    return r;
  }
  if (seen[Says::kHoldsNeither]) {
    r.outcome = FlashOutcome::kWriteFailed;
  } else if (seen[Says::kHoldsOld]) {
    r.outcome = FlashOutcome::kNothingWritten;
  } else if (seen[Says::kHoldsNew]) {
    r.outcome = seen[Says::kNotProtected] && !seen[Says::kWriteFailed]
                    ? FlashOutcome::kNotProtected
                    : FlashOutcome::kWrittenAndVerified;
  } else if (seen[Says::kWriteFailed]) {
    r.outcome = FlashOutcome::kWriteFailed;
  } else if (seen[Says::kNotProtected]) {
    // The protection test reports no verification: the part is read back.
    r.outcome = FlashOutcome::kNotProtected;
    r.read_back = true;
  } else if (seen[Says::kAlreadyHeld]) {
    r.outcome = FlashOutcome::kNothingWritten;
    r.already_held = true;
  } else if (seen[Says::kNothingWritten] || seen[Says::kRefusedBefore]) {
    r.outcome = FlashOutcome::kNothingWritten;
  } else if (status == 0 && seen[Says::kVerified]) {
    r.outcome = FlashOutcome::kWrittenAndVerified;
  } else {
    r.read_back = true;
  }
  return r;
}

RomContents CompareRom(const std::vector<uint8_t>& rom, const std::vector<uint8_t>& image,
                       const std::vector<uint8_t>& backup) {
  if (rom.empty()) return RomContents::kUnreadable;
  if (!image.empty() && image.size() <= rom.size() &&
      std::equal(image.begin(), image.end(), rom.begin()))
    return RomContents::kNewImage;
  if (!backup.empty() && backup == rom) return RomContents::kOldContents;
  return RomContents::kNeither;
}

FlashOutcome Resolve(const FlashReading& reading, RomContents contents) {
  if (!reading.read_back) return reading.outcome;
  switch (contents) {
    case RomContents::kNewImage:
      return reading.outcome == FlashOutcome::kNotProtected ? FlashOutcome::kNotProtected
                                                            : FlashOutcome::kWrittenAndVerified;
    case RomContents::kOldContents: return FlashOutcome::kNothingWritten;
    default: return FlashOutcome::kWriteFailed;
  }
}

const char* OutcomeName(FlashOutcome outcome) {
  switch (outcome) {
    case FlashOutcome::kWrittenAndVerified: return "written and verified";
    case FlashOutcome::kNotProtected: return "not write-protected";
    case FlashOutcome::kWriteFailed: return "write failed";
    case FlashOutcome::kNothingWritten: return "nothing written";
    case FlashOutcome::kUnknown: break;
  }
  return "unknown";
}

}  // namespace vrx::cli
