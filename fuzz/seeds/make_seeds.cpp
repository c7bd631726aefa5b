// Writes the seed corpora of the fuzz targets, one folder per target, from
// the test image builders: well-formed images with start-up tables and an
// intact integrity record, edit requests that the library accepts, and
// small configuration and board texts. Run at build or CI time; nothing it
// writes is committed.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "builders/image_builder.h"
#include "builders/integrity_stamp.h"
#include "builders/table_builder.h"
#include "vrxvbios/vrx_diag.h"

namespace fs = std::filesystem;
using vrx::test::Bytes;

namespace {

void Write(const fs::path& dir, const std::string& name, const void* data, size_t size) {
  fs::create_directories(dir);
  std::ofstream(dir / name, std::ios::binary).write(static_cast<const char*>(data),
                                                     static_cast<std::streamsize>(size));
}
void Write(const fs::path& dir, const std::string& name, const Bytes& bytes) {
  Write(dir, name, bytes.data(), bytes.size());
}
void Write(const fs::path& dir, const std::string& name, const std::string& text) {
  Write(dir, name, text.data(), text.size());
}

struct Variant {
  const char* name;
  vrx::test::ImageRecipe recipe;
  vrx::test::InitTablesLayout tables;
};

std::vector<Variant> Variants() {
  using namespace vrx::test;
  std::vector<Variant> out;
  Variant plain{"plain", ImageRecipe{}, InitTablesLayout{}};
  out.push_back(plain);

  Variant tables = plain;
  tables.name = "tables";
  tables.tables.first = RegisterTable({RegWrite(0x140, 0x12345678), RegMaskedWrite(0x154, 0xFFFF0000, 0x1234),
                                       RegDelay(5), RegWrite(0x10C, 0xA5A5, false)});
  tables.tables.second = RegisterTable({RegWrite(0x158, 0x20000000), RegWrite(0x144, 1)});
  tables.tables.behind_second = {RegisterTable({RegWrite(0x178, 2)}), RegisterTable({RegWrite(0x17C, 3)})};
  tables.tables.pll = PllBlock({PllWrite(0x0A, 0x01020304), PllMaskedWrite(0x12, 1, 0xF0, 0x05),
                                PllStep(1), PllWrite(0x25, 7), PllWrite(0x15, 0x0000AA55)});
  tables.tables.reset_entries = {ResetEntry(0x01, 0x0132), ResetWait(), ResetEntry(0x02, 0x0032)};
  out.push_back(tables);

  Variant alternative = tables;
  alternative.name = "alternative";
  alternative.recipe.config_text = "VRX7A20 WK6E DGN1 64M";
  alternative.recipe.part_number_text = "AIB 133-7A200-201";
  out.push_back(alternative);

  Variant bare = plain;
  bare.name = "bare";
  bare.recipe.tv.reset();
  bare.recipe.multimedia.clear();
  bare.recipe.length = 0x4000;
  out.push_back(bare);
  return out;
}

// An image whose integrity record lies at 0x0600 and is intact.
Bytes StampedImage(const Variant& v) {
  vrx::test::ImageBuilder builder(v.recipe);
  vrx::test::PlaceInitTables(builder, v.tables);
  builder.SetHeaderWord(vrx::test::header::kIntegrityRecord, 0x0600);
  Bytes image = builder.Bytes();
  vrx::test::StampIntegrityRecord(image, v.recipe.length);
  return image;
}

// The edit fields of a request (part number through the apply flags).
Bytes EditFields(const vrx::test::ImageRecipe& recipe, float memory_mhz, float engine_mhz,
                 uint32_t apply, const char* tv, const char* multimedia) {
  DiagRequest r;
  std::memset(&r, 0, sizeof r);
  size_t at = recipe.part_number_text.find("113-");
  if (at == std::string::npos) at = recipe.part_number_text.find("133-");
  const std::string part = recipe.part_number_text.substr(at, 13);
  std::memcpy(r.new_part_number, part.data(), part.size());
  r.new_header_word_28 = recipe.header_word_28;
  r.new_header_word_30 = recipe.header_word_30;
  std::memcpy(r.new_header_bytes, recipe.header_bytes.data(), 4);
  for (int i = 0; i < 30; ++i) r.register_values[i] = 0x01010101u * static_cast<uint32_t>(i + 1);
  std::strncpy(r.tv_standard_text, tv, sizeof r.tv_standard_text - 1);
  std::strncpy(r.multimedia_text, multimedia, sizeof r.multimedia_text - 1);
  r.memory_clock_mhz = memory_mhz;
  r.engine_clock_mhz = engine_mhz;
  r.apply_registers_1 = apply;
  r.apply_registers_2 = apply;
  const auto* bytes = reinterpret_cast<const uint8_t*>(&r);
  return Bytes(bytes + offsetof(DiagRequest, new_part_number),
               bytes + offsetof(DiagRequest, reserved_4260));
}

// What the edit target's adapter answers, a word per read: a reference
// divider of 12 in the low byte, for clock synthesis to find dividers with,
// and a strap in bits 29..30 that shifts the divider code.
Bytes AdapterAnswers() {
  constexpr uint32_t kAnswer = 0x4000000Cu;
  Bytes out;
  for (int word = 0; word < 8; ++word)
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(kAnswer >> (8 * i)));
  return out;
}

// Small images whose byte sums lie just below a wrap of 16 bits. The rebuild
// adjusts its sum byte differently only when the edited sum's high byte is
// about to wrap, which mutations of mostly empty images, whose sums stay
// low, would hardly ever meet; libFuzzer keeps the seeds that reach it.
void WriteHighSumImages(const fs::path& dir) {
  constexpr uint32_t kLength = 0x1000, kFiller = 0x400;
  for (uint32_t target = 0xF800; target <= 0xFFFF; target += 0x40) {
    Bytes image = vrx::test::MinimalImage(kLength);
    uint16_t sum = vrx::test::FormatSum(image.data(), kLength);
    for (uint32_t at = kFiller; sum != target && at < kLength; ++at) {
      const uint16_t missing = static_cast<uint16_t>(target - sum);
      const uint8_t raised = missing > 0xFF - image[at] ? 0xFF : image[at] + missing;
      sum = static_cast<uint16_t>(sum + raised - image[at]);
      image[at] = raised;
    }
    char name[32];
    std::snprintf(name, sizeof name, "high-sum-%04x.rom", target);
    Write(dir, name, image.data(), kLength);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_seeds OUTPUT_DIRECTORY\n");
    return 2;
  }
  const fs::path out = argv[1];
  for (const Variant& v : Variants()) {
    const Bytes image = StampedImage(v);
    const std::string name = v.name;
    for (const char* target : {"fuzz_parse_bios_info", "fuzz_init_tables", "fuzz_table_info",
                               "fuzz_integrity"})
      Write(out / target, name + ".rom", image);

    const float memory = v.recipe.memory_clock / 100.0f, engine = v.recipe.engine_clock / 100.0f;
    struct Edit {
      const char* name;
      Bytes fields;
    } edits[] = {
        {"same", EditFields(v.recipe, memory, engine, 0, "", "")},
        {"registers", EditFields(v.recipe, memory, engine, 1, "", "")},
        {"clocks", EditFields(v.recipe, 150.0f, 200.0f, 0, "", "")},
        {"tables", EditFields(v.recipe, memory, engine, 0, "0x05",
                              "11 22 33 44 55 66 77 88 99 aa bb cc ")},
    };
    for (const Edit& e : edits) {
      Bytes input = e.fields;
      const Bytes answers = AdapterAnswers();
      input.insert(input.end(), answers.begin(), answers.end());
      input.insert(input.end(), image.begin(), image.end());
      Write(out / "fuzz_edit_image", name + "-" + e.name + ".bin", input);
    }
  }

  WriteHighSumImages(out / "fuzz_integrity");

  Write(out / "fuzz_config_reader", "small.cfg",
        std::string("; sample\nasic 7A10 FFF0 VRX-A10 FFFF 0 0\ninit_reg 0040 0 1 FFFFFFFF 0\n"
                    "end_reg 0048 0 0\nwr_en 0050 0 1\nwr_dis 0050 0 0\n"
                    "asic_sf 7A10 FFF0 VRX-A10-SF 005C 1 0\nrom B5BF SST39SF010A 20000 0\n"
                    "rom D51F AT29C010A 20000 128\nrepeat 3\ndelay 1\nASIC\t7A20 FFF0 X 0 0 0\n"));
  Write(out / "fuzz_board_file", "serial.board",
        std::string("vendor_id 0x1E5A\ndevice_id 0x7A10\nrom_type 11\nflash st-m25p10\n"
                    "protect on ; comment\ntiming none\nclock virtual\nreg 0x158 0x20000000\n"
                    "pll 0x28 0x0C\nfault bitflip 0x100\nfault driver-fail-after 40\n"));
  Write(out / "fuzz_board_file", "parallel.board",
        std::string("rom_type 4\nflash sst39sf010a\nwiring swapped\nos 9x\nfast_write 1\n"
                    "rom_decode off\n# comment\nfault stuck-busy\nrom missing.bin\n"));
  return 0;
}
