// The tape of `--record` and VRXVBIOS_RECORD: every exchange written down
// as the hardware answered it, runs of byte reads and stores merged.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hw/tape.h"

namespace vrx {

class RecordingTape : public Tape {
 public:
  explicit RecordingTape(std::string path);
  bool Pass(recording::Exchange& e, LiveCall live) override;
  bool Replaying() const override { return false; }
  // Writes the whole recording so far to the file (after every call of the
  // library, so that the file is whole whenever no call runs). False when
  // it could not be written.
  bool Save();
  const std::string& path() const { return path_; }

 private:
  void Flush();

  std::string path_;
  std::vector<uint8_t> bytes_;  // header and records, no trailer
  recording::Encoder encoder_{bytes_};
  uint64_t exchanges_ = 0;
  // The run being gathered: byte reads or stores at rising offsets.
  recording::Exchange run_;
  std::vector<uint8_t> run_bytes_;
};

}  // namespace vrx
