// mkimage: writes the synthetic sample images of data/images/ into a folder.
//   mkimage OUTDIR
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "builders/image_builder.h"
#include "builders/integrity_stamp.h"
#include "builders/table_builder.h"

namespace {

using namespace vrx::test;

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

// Where the integrity record sits (BIOS header word 14 points here).
constexpr uint16_t kRecordOffset = 0x0480;

// Start-up tables with a write of every kind the editor acts on: plain and
// masked register writes, an indirect register (index write, then data),
// registers in the tables behind the 2nd init block, and the PLL writes
// that the clock edits patch.
InitTablesLayout SampleTables() {
  InitTablesLayout t;
  t.first = RegisterTable({RegWrite(0x144, 0x0020C000), RegDelay(0x0005),
                           RegMaskedWrite(0x154, 0xFFFF00FF, 0x00001100),
                           RegWrite(0x154, 0x31600A00), RegWrite(0x1F8, 0x0000010C),
                           RegWrite(0x1FC, 0x00000044)});
  t.second = RegisterTable({RegWrite(0x140, 0x000F0000), RegWrite(0x158, 0x20000000),
                            RegWrite(0x180, 0x00C80064), RegWrite(0x184, 0x00000320),
                            RegWrite(0x18C, 0x00002000)});
  t.behind_second = {RegisterTable({RegWrite(0x178, 0x01234567)}),
                     RegisterTable({RegWrite(0x17C, 0x00FF00FF)})};
  t.pll = PllBlock({PllWrite(0x0A, 0x00596A00), PllWrite(0x0C, 0x00004B07),
                    PllWrite(0x0D, 0x000000F5), PllWrite(0x0E, 0x00001C00), PllStep(1),
                    PllWrite(0x12, 0x00002323), PllWrite(0x15, 0x01000000), PllStep(2)});
  t.memory_config_text = "VRX MEM 32M";
  t.reset_entries = {ResetWait(), ResetEntry(0x07, 0x0132)};
  return t;
}

struct Sample {
  const char* file;
  ImageRecipe recipe;
  uint32_t code_seed;
};

ImageRecipe RecipeFor(uint16_t device, std::array<uint8_t, 4> version, const char* part_number,
                  const char* date, const char* config) {
  ImageRecipe recipe;
  recipe.length = 0xC000;
  recipe.device_id = device;
  recipe.header_bytes = version;
  recipe.part_number_text = part_number;
  recipe.text_50 = date;
  recipe.config_text = config;
  return recipe;
}

bool WriteBytes(const std::string& path, const uint8_t* data, size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool written = std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && written;
}

bool Write(const std::string& dir, const Sample& sample) {
  ImageBuilder image(sample.recipe);
  image.PlaceBlob(kCodeStart, CodeBytes(sample.code_seed));
  PlaceInitTables(image, SampleTables());
  image.SetHeaderWord(header::kIntegrityRecord, kRecordOffset);
  // The record's balance bytes also make the image sum to 0 modulo 256.
  std::vector<uint8_t> bytes = image.Buffer();
  if (!StampIntegrityRecord(bytes, sample.recipe.length)) {
    std::fprintf(stderr, "mkimage: no integrity record fits %s\n", sample.file);
    return false;
  }
  const std::string path = dir + "/" + sample.file;
  if (!WriteBytes(path, bytes.data(), sample.recipe.length)) {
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
       RecipeFor(0x7A10, {0x10, 0x01, 0x00, 0x01}, "VRX 113-7A100-101 ROM", "2026/01/05 10:30",
               "VRX7A10 N4 DDS1 32M"),
       0x7A10},
      {"sample-7a10-v2.rom",
       RecipeFor(0x7A10, {0x10, 0x02, 0x00, 0x01}, "VRX 113-7A100-102 ROM", "2026/02/10 09:15",
               "VRX7A10 N4 DDS1 32M"),
       0x7A10},
      {"sample-7a20.rom",
       RecipeFor(0x7A20, {0x20, 0x01, 0x00, 0x01}, "VRX 113-7A200-101 ROM", "2026/01/20 14:00",
               "VRX7A20 WK6E DGN1 64M"),
       0x7A20},
  };
  bool ok = true;
  for (const Sample& s : samples) ok = Write(argv[1], s) && ok;
  return ok ? 0 : 1;
}
