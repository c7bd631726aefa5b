#include "core/refusal_log.h"

#include "core/text.h"

namespace vrx {

void RefusalLog::NoteRefused(uint32_t code, uint32_t first_word) {
  if (tolerating_) {
    ++tolerated_;
    return;
  }
  if (refused_++ == 0) {
    first_request_ = requests_;
    first_code_ = code;
    first_word_ = first_word;
  }
}

std::string RefusalLog::Summary() const {
  if (refused_ == 0) return {};
  return Printf(
      "The access driver refused %u requests of this call, the first of them request %u "
      "(code 0x%08X, word 0x%08X): no reading taken through it can be trusted.\n",
      static_cast<unsigned>(refused_),
      static_cast<unsigned>(first_request_), static_cast<unsigned>(first_code_),
      static_cast<unsigned>(first_word_));
}

}  // namespace vrx
