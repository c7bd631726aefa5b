/*
 * Keeps a log of driver requests in a shared script and answers them from it, so that a test can
 * compare exact bytes. Control logs a copy of the input, lets the script's answer function work on
 * a copy of the output buffer, then copies that back whether or not the request succeeded. Memory
 * logs its call too and wraps a region registered under exactly that address in a bounds-checked
 * window sharing the region's bytes.
 */
#include "support/recording_channel.h"

#include <algorithm>
#include <cstring>

namespace vrx::test {
namespace {

// A window over a region the script owns; it stays valid after the channel
// that handed it out is gone, as a driver's mapping does.
class RegionWindow : public MemoryWindow {
 public:
  RegionWindow(std::shared_ptr<std::vector<uint8_t>> bytes, uint32_t length)
      : bytes_(std::move(bytes)),
        size_(std::min<uint32_t>(length, static_cast<uint32_t>(bytes_->size()))) {}
  uint32_t Size() const override { return size_; }
  uint8_t Read8(uint32_t o) override { return o < size_ ? (*bytes_)[o] : 0xFF; }
  // Composed of byte reads, so a read across the end gets 0xFF only for the missing bytes: with
  // size 3, Read16(2) gives 0xFF in the high byte.
  uint16_t Read16(uint32_t o) override { return static_cast<uint16_t>(Read8(o) | Read8(o + 1) << 8); }
  uint32_t Read32(uint32_t o) override { return Read16(o) | static_cast<uint32_t>(Read16(o + 2)) << 16; }
  void Write8(uint32_t o, uint8_t v) override { if (o < size_) (*bytes_)[o] = v; }
  void Write16(uint32_t o, uint16_t v) override { Write8(o, v & 0xFF); Write8(o + 1, v >> 8); }
  void Write32(uint32_t o, uint32_t v) override { Write16(o, v & 0xFFFF); Write16(o + 2, v >> 16); }

 private:
  // Must stay declared before size_, whose initializer reads the vector through this member after
  // the parameter was moved from.
  std::shared_ptr<std::vector<uint8_t>> bytes_;
  uint32_t size_;
};

}  // namespace

void PutWord(std::vector<uint8_t>& bytes, std::size_t at, uint32_t value) {
  if (bytes.size() < at + 4) bytes.resize(at + 4);
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t GetWord(const std::vector<uint8_t>& bytes, std::size_t at) {
  uint32_t v = 0;
  // Goes from the highest byte down, with bytes past the end counting as 0: {0x34, 0x12} read at 0
  // gives 0x1234.
  for (int i = 3; i >= 0; --i) v = v << 8 | (at + i < bytes.size() ? bytes[at + i] : 0);
  return v;
}

uint32_t ChannelRequest::InWord(std::size_t at) const { return GetWord(input, at); }

std::shared_ptr<std::vector<uint8_t>> ChannelScript::AddRegion(uint64_t address, std::size_t size,
                                                               uint8_t fill) {
  auto bytes = std::make_shared<std::vector<uint8_t>>(size, fill);
  regions[address] = bytes;
  return bytes;
}

bool RecordingChannel::Control(uint32_t code, const void* in, uint32_t in_size, void* out,
                               uint32_t out_size, uint32_t* returned) {
  ChannelRequest request;
  request.code = code;
  if (in && in_size) {
    const auto* bytes = static_cast<const uint8_t*>(in);
    request.input.assign(bytes, bytes + in_size);
  }
  request.out_size = out_size;
  // Logged before the answer runs, so refused requests appear in the log as well.
  script_->requests.push_back(request);

  // Starts as the caller's bytes, or as zeros when `out` is null; the answer function may resize
  // it, hence the smaller size in the copy back.
  std::vector<uint8_t> answer(out_size);
  if (out && out_size) std::memcpy(answer.data(), out, out_size);
  const bool ok = script_->answer ? script_->answer(request, answer) : true;
  // A driver may scribble on the output even when it refuses; the caller
  // must not trust it then.
  if (out && out_size) std::memcpy(out, answer.data(), std::min<std::size_t>(out_size, answer.size()));
  if (returned) *returned = ok ? out_size : 0;
  last_error_ = ok ? 0 : script_->error;
  return ok;
}

std::unique_ptr<MemoryWindow> RecordingChannel::Memory(uint64_t address, uint32_t length) {
  script_->memory_requests.emplace_back(address, length);
  auto it = script_->regions.find(address);
  if (it == script_->regions.end()) return nullptr;
  return std::make_unique<RegionWindow>(it->second, length);
}

}  // namespace vrx::test
