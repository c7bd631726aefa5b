#include "hw/refusal_log.h"

#include <cstring>

#include "core/text.h"

namespace vrx {

void RefusalLog::Note(bool accepted, uint32_t code, uint32_t first_word) {
  ++requests_;
  if (accepted) return;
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

namespace {

class WatchedChannel : public DriverChannel {
 public:
  WatchedChannel(std::unique_ptr<DriverChannel> inner, RefusalLog& log)
      : inner_(std::move(inner)), log_(log) {}

  bool Control(uint32_t code, const void* in, uint32_t in_size, void* out, uint32_t out_size,
               uint32_t* returned) override {
    const bool accepted = inner_->Control(code, in, in_size, out, out_size, returned);
    uint32_t word = 0;
    if (in != nullptr && in_size >= sizeof word) std::memcpy(&word, in, sizeof word);
    log_.Note(accepted, code, word);
    return accepted;
  }
  std::unique_ptr<MemoryWindow> Memory(uint64_t address, uint32_t length) override {
    return inner_->Memory(address, length);
  }
  uint32_t LastError() const override { return inner_->LastError(); }
  bool StoreRun(MemoryWindow& window, uint32_t offset, const uint8_t* bytes, uint32_t length,
                uint32_t code, const void* in, uint32_t in_size, uint32_t out_size) override {
    if (!inner_->StoreRun(window, offset, bytes, length, code, in, in_size, out_size)) return false;
    log_.NoteAccepted(length);
    return true;
  }

 private:
  std::unique_ptr<DriverChannel> inner_;
  RefusalLog& log_;
};

}  // namespace

std::unique_ptr<DriverChannel> WatchRefusals(std::unique_ptr<DriverChannel> channel,
                                             RefusalLog& log) {
  if (!channel) return nullptr;
  return std::make_unique<WatchedChannel>(std::move(channel), log);
}

}  // namespace vrx
