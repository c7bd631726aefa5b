// The requests the access driver refused during one call of the library. A
// refused read yields 0 and a refused write reports nothing, so without this
// record a reading taken through a driver that stopped answering could pass
// for a result: the entry point turns any refusal into a failure of the call.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "hw/seams.h"

namespace vrx {

class RefusalLog {
 public:
  // Forgets the previous call.
  void Start() { *this = RefusalLog{}; }
  // One request: its control code and the first word of its input.
  void Note(bool accepted, uint32_t code, uint32_t first_word);
  // A request that could not be made at all (the driver could not be opened).
  void NoteUnreachable(uint32_t code) { Note(false, code, 0); }

  uint32_t refused() const { return refused_; }
  // The line the call's message ends with; empty when nothing was refused.
  std::string Summary() const;

 private:
  uint32_t requests_ = 0;
  uint32_t refused_ = 0;
  uint32_t first_request_ = 0;  // 1-based number of the first refused request
  uint32_t first_code_ = 0;
  uint32_t first_word_ = 0;
};

// Wraps an open driver so that every request it answers or refuses is noted
// in `log`, which must outlive the channel.
std::unique_ptr<DriverChannel> WatchRefusals(std::unique_ptr<DriverChannel> channel,
                                             RefusalLog& log);

}  // namespace vrx
