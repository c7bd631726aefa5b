// Arbitrary bytes as a recording: read whole or refused with a text, and a
// recording that is read replays exactly as it was recorded. Each input is
// read as given and once more with its last eight bytes made its check
// sum, so that the fuzzer gets past the seal to the records.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "hw/recording_dump.h"
#include "hw/recording_format.h"
#include "hw/replay_tape.h"

namespace {

using vrx::recording::Exchange;

void Reseal(std::vector<uint8_t>& bytes) {
  uint64_t hash = 0xcbf29ce484222325ull;
  for (std::size_t i = 0; i + 8 < bytes.size(); ++i) hash = (hash ^ bytes[i]) * 0x100000001b3ull;
  for (int i = 0; i < 8; ++i) bytes[bytes.size() - 8 + i] = static_cast<uint8_t>(hash >> (8 * i));
}

// Every recorded exchange asked back in its order is answered; one more is not.
void ReplayWhole(vrx::recording::Parsed parsed) {
  const std::size_t count = parsed.size() < 20000 ? parsed.size() : 20000;
  std::vector<Exchange> asked;
  for (std::size_t i = 0; i < count; ++i) asked.push_back(parsed.at(i));
  vrx::ReplayTape tape(std::move(parsed));
  std::vector<uint8_t> answer;
  for (Exchange e : asked) {
    answer.assign(e.output_size, 0);
    e.output = answer.data();
    auto live = [] {};
    if (!tape.Pass(e, live)) __builtin_trap();
  }
  if (count < 20000) {
    Exchange beyond;
    beyond.kind = vrx::recording::Kind::kNow;
    auto live = [] {};
    if (tape.Pass(beyond, live) || tape.divergence().empty()) __builtin_trap();
  }
}

void ReadOne(std::vector<uint8_t> bytes) {
  vrx::recording::Parsed parsed;
  std::string error;
  if (!vrx::recording::Parse(std::move(bytes), parsed, error)) {
    if (error.empty()) __builtin_trap();
    return;
  }
  // What the reader accepts, up to its limits, is checked; walking tens of
  // megabytes of it again would only slow the search down.
  if (parsed.data.size() > (1u << 20)) return;
  std::size_t lines = 0;
  if (parsed.size() <= 20000) vrx::recording::Dump(parsed, true, [&](const std::string& line) {
    if (line.empty()) __builtin_trap();
    ++lines;
  });
  ReplayWhole(std::move(parsed));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);
  ReadOne(bytes);
  if (bytes.size() >= 18) {
    Reseal(bytes);
    ReadOne(std::move(bytes));
  }
  return 0;
}
