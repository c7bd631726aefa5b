// The copy of the whole flash part that detect takes before it runs: the
// protection test writes into a part it finds unprotected, and a part that
// does not take every byte back (a weak cell) would otherwise lose the
// rest for good. The copy is kept only when the library reports the ROM not
// put back.
#pragma once

#include <cstdint>
#include <string>

#include "session.h"

namespace vrx::cli {

class DetectCopy {
 public:
  // `path` from --backup, or empty for vrx-XXXX-TIMESTAMP.rom in the
  // working directory.
  explicit DetectCopy(std::string path) : requested_(std::move(path)) {}

  // Saves every byte of the part. A part that cannot be saved (blank,
  // unknown, unreachable) leaves no copy; detect runs all the same, with a
  // note on stderr unless the part is blank. False, with the reason shown,
  // only when the copy asked for with --backup could not be written.
  bool Take(Session& session);
  // After detect: keeps the copy and says how to put it back when the
  // reply says the ROM was not put back as it was; deletes it otherwise.
  // True when the copy is kept.
  bool Settle(const Session& session, const DiagReply& detect);

 private:
  std::string requested_;
  std::string saved_;  // where the copy is, empty without one
  uint16_t device_ = 0;
  std::string timestamp_;
};

}  // namespace vrx::cli
