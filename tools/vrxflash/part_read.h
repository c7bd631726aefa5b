// Every byte of the flash part as the library reads it (operation 3, the
// whole part), through a file of the run's own, and why such a read failed.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "session.h"

namespace vrx::cli {

// Why the library could not read the whole part, from its text. A line
// saying the driver refused requests outweighs every other line: what was
// read through such a driver says nothing about the part, not even that
// the configuration does not know it.
enum class PartUnread { kRefused, kSizeUnknown, kOther };
PartUnread WhyPartUnread(std::string_view message);

// True when a line of `message` says the access driver refused requests.
// True when the library's text says the part is erased throughout.
bool SaysBlank(std::string_view message);

bool MentionsRefusal(std::string_view message);

// A failure, with the status the command ends with, when the part could not
// be read; the failure is reported unless `quiet`. With `whole` given, a part whose size the
// library does not know (and only then) is read as far as its image's
// header says, on stderr saying so unless `quiet`; `*whole` tells which.
Result ReadPart(Session& session, std::vector<uint8_t>& part, bool quiet = false,
                bool* whole = nullptr);

}  // namespace vrx::cli
