// The adapter's flash part as a whole-part read (operation 3) finds it: its
// name, its size and the image at its start. A flash learns them before it
// asks anything, so that a file the part cannot take, or a part the
// configuration does not know, is refused before the question and the
// backup; the question then names the image the flash replaces.
#pragma once

#include <cstdint>
#include <string>

#include "session.h"

namespace vrx::cli {

struct PartFacts {
  std::string name;
  uint32_t size = 0;
  bool blank = false;      // every byte erased
  bool has_image = false;  // `image` holds the information of the image at the start
  DiagImageInfo image{};
};

// Why the part's size could not be learnt.
enum class PartLearnt {
  kKnown,
  kUnknownPart,    // the configuration does not list it
  kRefused,        // the driver refused requests of the read
  kFailed,         // the read failed otherwise
  kNoScratchFile,  // the read's file could not be made (reported)
};

// What the read found, and its status (1 when it reported none but the size
// is still not known; 0 with kKnown).
struct PartLearning {
  PartLearnt learnt = PartLearnt::kFailed;
  Result result;
};

// `reply` is the read's, for showing its failure. kKnown only when the read
// succeeded or found the part blank; a read that failed otherwise is
// kFailed, with `part.size` set when the library still named the size.
PartLearning LearnPartFacts(Session& session, PartFacts& part, DiagReply& reply);

}  // namespace vrx::cli
