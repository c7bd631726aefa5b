// The sample boards of data/boards, read as a test needs them: the board's
// lines without its ROM and persistence, and the ROM file it names.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vrx::test {

inline const std::filesystem::path kSampleBoards =
    std::filesystem::path(VRX_SOURCE_DIR) / "data" / "boards";

struct SampleBoard {
  std::string lines;         // the sample's lines without its ROM and persistence
  std::vector<uint8_t> rom;  // the ROM file it names
  bool half_size = false;    // a 64 KiB part
};

SampleBoard LoadSample(const std::filesystem::path& path);

std::string ReadText(const std::filesystem::path& path);
std::vector<uint8_t> ReadBytes(const std::filesystem::path& path);

}  // namespace vrx::test
