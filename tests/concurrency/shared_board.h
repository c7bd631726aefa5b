// The one simulated board the exported entry point reaches in this test
// program: VRX_Diag builds its platform once per process, from the
// environment, so every case of the program shares it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "vrxvbios/vrx_diag.h"

namespace vrx::test {

struct SharedBoard {
  std::string dir;         // temporary directory of the board and its files
  std::string board_path;  // the board file VRX_Diag was pointed at
  std::vector<uint8_t> first_image;   // what the ROM holds at the start
  std::vector<uint8_t> second_image;  // another image for the same device

  std::string Path(const std::string& name) const { return dir + "/" + name; }
  // The ROM file as last persisted, cut to the length of `image`: the
  // simulator writes back the whole part.
  std::vector<uint8_t> Rom(const std::vector<uint8_t>& image) const;
};

// Made on first use. The ROM holds first_image then, and whatever a case
// flashed afterwards.
const SharedBoard& Board();

std::unique_ptr<DiagRequest> Request(int16_t operation, const std::string& image_path = "");
std::unique_ptr<DiagReply> Reply();
void SetProgress(DiagRequest& request, VRX_ProgressCallback callback);

std::vector<uint8_t> ReadBytes(const std::string& path);

}  // namespace vrx::test
