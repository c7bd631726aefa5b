// What a programming call (operation 2) did to the ROM, from what the
// library says: every line its flash operation can end with is in one
// table, each saying what it means for the part. Where the lines leave the
// outcome open, the ROM is read back and compared with the image and with
// the backup made for the run.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "session.h"

namespace vrx::cli {

enum class FlashOutcome {
  kWrittenAndVerified,
  kNotProtected,    // written and verified, but the part is not write-protected
  kWriteFailed,     // the part may hold anything: restore it
  kNothingWritten,  // the part holds what it held before
  kUnknown,         // only reading the ROM back can tell
};

// What the library's reply says, before any read-back.
struct FlashReading {
  FlashOutcome outcome = FlashOutcome::kUnknown;
  bool already_held = false;  // nothing written because the ROM holds the image
  bool read_back = false;     // the outcome needs the ROM read back
};

FlashReading ReadFlashReply(int status, std::string_view message);

// What the ROM holds when it is read back.
enum class RomContents { kNewImage, kOldContents, kNeither, kUnreadable };

// `image`: the bytes programmed; `backup`: the part before (empty: unknown).
RomContents CompareRom(const std::vector<uint8_t>& rom, const std::vector<uint8_t>& image,
                       const std::vector<uint8_t>& backup);

// The outcome once the ROM was read back.
FlashOutcome Resolve(const FlashReading& reading, RomContents contents);

// "written and verified", "not write-protected", "write failed", "nothing
// written": the outcome in --json.
const char* OutcomeName(FlashOutcome outcome);

}  // namespace vrx::cli
