#include "hw/recording_tape.h"

#include <cstdio>

namespace vrx {

using recording::Exchange;
using recording::Kind;

RecordingTape::RecordingTape(std::string path) : path_(std::move(path)) {
  recording::EncodeHeader(bytes_);
}

bool RecordingTape::Pass(Exchange& e, LiveCall live) {
  live();
  exchanges_ += recording::ExchangeCount(e);
  if (!recording::IsRun(e.kind)) {
    Flush();
    encoder_.Add(e);
    return true;
  }
  const bool read = e.kind == Kind::kRead8;
  const uint8_t* data = read ? e.output : e.input;
  const uint32_t size = read ? e.output_size : e.input_size;
  const bool continues = !run_bytes_.empty() && run_.kind == e.kind && run_.object == e.object &&
                         run_.arg[0] + run_bytes_.size() == e.arg[0];
  if (!continues) {
    Flush();
    run_ = Exchange{};
    run_.kind = e.kind;
    run_.object = e.object;
    run_.arg[0] = e.arg[0];
  }
  run_bytes_.insert(run_bytes_.end(), data, data + size);
  return true;
}

void RecordingTape::Flush() {
  if (run_bytes_.empty()) return;
  const auto size = static_cast<uint32_t>(run_bytes_.size());
  if (run_.kind == Kind::kRead8) {
    run_.output = run_bytes_.data();
    run_.output_size = size;
  } else {
    run_.input = run_bytes_.data();
    run_.input_size = size;
  }
  encoder_.Add(run_);
  run_bytes_.clear();
}

bool RecordingTape::Save() {
  Flush();
  encoder_.FlushRepeat();
  std::vector<uint8_t> whole = bytes_;
  recording::EncodeTrailer(exchanges_, whole);
  std::FILE* f = std::fopen(path_.c_str(), "wb");
  if (f == nullptr) return false;
  const bool written = std::fwrite(whole.data(), 1, whole.size(), f) == whole.size();
  return std::fclose(f) == 0 && written;
}

}  // namespace vrx
