// mkimage: writes the synthetic sample images of data/images/ into a folder.
//   mkimage OUTDIR
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "support/image_builder.h"

namespace {

using vrx::test::ImageBuilder;
using vrx::test::ImageSpec;

// Stand-in for the BIOS's code: deterministic bytes, so that programming a
// sample into a flash part sets and clears plenty of bits. The area from
// 0x0500 to 0x1FFF stays free for the tables and the integrity record.
constexpr uint32_t kCodeStart = 0x2000;
constexpr uint32_t kCodeEnd = 0xBC00;

std::vector<uint8_t> CodeBytes(uint32_t seed) {
  std::vector<uint8_t> bytes(kCodeEnd - kCodeStart);
  uint32_t x = seed;
  for (uint8_t& b : bytes) {
    x = x * 1103515245u + 12345u;
    b = static_cast<uint8_t>(x >> 16);
  }
  return bytes;
}

struct Sample {
  const char* file;
  ImageSpec spec;
  uint32_t code_seed;
};

ImageSpec SpecFor(uint16_t device, std::array<uint8_t, 4> version, const char* part_number,
                  const char* date, const char* config) {
  ImageSpec spec;
  spec.length = 0xC000;
  spec.device_id = device;
  spec.header_bytes = version;
  spec.part_number_text = part_number;
  spec.text_50 = date;
  spec.config_text = config;
  return spec;
}

bool Write(const std::string& dir, const Sample& sample) {
  ImageBuilder image(sample.spec);
  image.PlaceBlob(kCodeStart, CodeBytes(sample.code_seed));
  image.FixChecksum();
  const std::string path = dir + "/" + sample.file;
  if (!image.WriteFile(path)) {
    std::fprintf(stderr, "mkimage: cannot write %s\n", path.c_str());
    return false;
  }
  std::printf("%s\n", path.c_str());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: mkimage OUTDIR\n");
    return 2;
  }
  const Sample samples[] = {
      {"sample-7a10.rom",
       SpecFor(0x7A10, {0x10, 0x01, 0x00, 0x01}, "VRX 113-7A100-101 ROM", "2026/01/05 10:30",
               "VRX7A10 N4 DDS1 32M"),
       0x7A10},
      {"sample-7a10-v2.rom",
       SpecFor(0x7A10, {0x10, 0x02, 0x00, 0x01}, "VRX 113-7A100-102 ROM", "2026/02/10 09:15",
               "VRX7A10 N4 DDS1 32M"),
       0x7A10},
      {"sample-7a20.rom",
       SpecFor(0x7A20, {0x20, 0x01, 0x00, 0x01}, "VRX 113-7A200-101 ROM", "2026/01/20 14:00",
               "VRX7A20 WK6E DGN1 64M"),
       0x7A20},
  };
  bool ok = true;
  for (const Sample& s : samples) ok = Write(argv[1], s) && ok;
  return ok ? 0 : 1;
}
