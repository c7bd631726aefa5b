// A scripted access driver for wire-format tests: every request is recorded
// byte for byte, and a test-supplied function answers (or refuses) it. The
// script is shared, so a back end that opens the device for each request
// still lands in one log.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "seams/seams.h"

namespace vrx::test {

struct ChannelRequest {
  uint32_t code = 0;
  std::vector<uint8_t> input;
  uint32_t out_size = 0;

  // Little-endian word of the input at byte `at` (0 past the end).
  uint32_t InWord(std::size_t at) const;
};

struct ChannelScript {
  std::vector<ChannelRequest> requests;
  // Fills `out` (sized out_size, holding what the caller passed in) and
  // returns false to refuse. Unset: every request succeeds, output untouched.
  std::function<bool(const ChannelRequest&, std::vector<uint8_t>& out)> answer;
  uint32_t error = 31;  // LastError after a refusal

  // Memory(address, length) calls, and the regions they can show.
  std::vector<std::pair<uint64_t, uint32_t>> memory_requests;
  std::map<uint64_t, std::shared_ptr<std::vector<uint8_t>>> regions;  // by exact address

  // A region of `size` bytes filled with `fill`, shown at `address`.
  std::shared_ptr<std::vector<uint8_t>> AddRegion(uint64_t address, std::size_t size,
                                                  uint8_t fill = 0);
};

class RecordingChannel : public DriverChannel {
 public:
  explicit RecordingChannel(std::shared_ptr<ChannelScript> script) : script_(std::move(script)) {}

  bool Control(uint32_t code, const void* in, uint32_t in_size, void* out, uint32_t out_size,
               uint32_t* returned) override;
  std::unique_ptr<MemoryWindow> Memory(uint64_t address, uint32_t length) override;
  uint32_t LastError() const override { return last_error_; }

 private:
  std::shared_ptr<ChannelScript> script_;
  uint32_t last_error_ = 0;
};

// Little-endian helpers for building answers by hand.
void PutWord(std::vector<uint8_t>& bytes, std::size_t at, uint32_t value);
uint32_t GetWord(const std::vector<uint8_t>& bytes, std::size_t at);

}  // namespace vrx::test
