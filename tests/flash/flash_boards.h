// What the end-to-end cases of this folder share: a configuration of our
// own (so the cases do not depend on the sample file's names), board text
// and a ROM image built from the image format.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "builders/image_builder.h"
#include "support/sim_fixture.h"

namespace vrx::test {

inline const char* const kFlashTestConfig =
    "asic     7A10 FFF0 Test-Parallel FFFF 0 0\n"
    "init_reg 0040 0 00000001 FFFFFFFF 0\n"
    "end_reg  0048 0 00000000\n"
    "wr_en    0050 0 00000001\n"
    "wr_dis   0050 0 00000000\n"
    "asic_sf  7A10 FFF0 Test-Serial FFFF 0 0\n"
    "init_reg 0044 0 00000010 00000000 00000000\n"
    "asic     7A50 FFF0 Test-Velox FFFF 0 0\n"
    "rom B5BF SST39SF010A 20000 0\n"
    "rom 2001 AM29F010 20000 0\n"
    "rom 171F AT49F010 20000 0\n"
    "rom D51F AT29C010A 20000 128\n"
    "rom C1DA W29EE011 20000 128\n"
    "rom 07BF SST29EE010 20000 128\n"
    "repeat 3\n"
    "delay 1\n";

// The generic routine sends whatever 0x1C4 holds, so a board with a generic
// part carries that part's code there, as the sample boards do.
inline std::string GenericOpcodeLine(const std::string& flash) {
  if (flash == "atmel-at45db011") return "reg 0x1C4 0x00D70000\n";
  if (flash == "nx25f011b" || flash == "nexflash") return "reg 0x1C4 0x00050000\n";
  return "";
}

inline std::string BoardText(uint16_t device, int rom_type, const std::string& flash,
                             const std::string& extra = "") {
  return "vendor_id 0x1E5A\ndevice_id " + std::to_string(device) +
         "\nrom_type " + std::to_string(rom_type) + "\nflash " + flash +
         "\ntiming datasheet\n" + GenericOpcodeLine(flash) + extra;
}

// A 48 KiB image for device 0x7A10 with a valid 8-bit sum.
inline std::vector<uint8_t> SampleImage() {
  ImageBuilder builder;
  builder.FixChecksum();
  return builder.Bytes();
}

inline SimBoardSetup MakeBoard(const std::string& board, std::vector<uint8_t> rom = SampleImage(),
                           const std::string& config = kFlashTestConfig) {
  return SimBoardSetup{board, std::move(rom), config};
}

}  // namespace vrx::test
