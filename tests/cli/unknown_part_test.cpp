// A parallel part the configuration does not list: its size is not known,
// so a whole-part read cannot be made. vrxflash reads the image instead and
// says so, and a flash is still refused by the library with nothing written.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "cli_run.h"

namespace vrx::test {
namespace {

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// bin/vrxflash beside a share/vrxvbios/VRXVBIOS.CFG without the board's part.
class UnknownPart : public ::testing::Test {
 protected:
  void SetUp() override {
    namespace fs = std::filesystem;
    fs::create_directories(board_.Path("tree/bin"));
    fs::create_directories(board_.Path("tree/share/vrxvbios"));
    fs::copy_file(VRX_BINARY_DIR "/vrxflash", program_);
    std::ifstream in(VRX_SOURCE_DIR "/data/VRXVBIOS.CFG", std::ios::binary);
    std::string config(std::istreambuf_iterator<char>(in), {});
    const std::size_t line = config.find("rom B5BF SST39SF010A");
    ASSERT_NE(line, std::string::npos);
    config.insert(line, ";");
    std::ofstream(board_.Path("tree/share/vrxvbios/VRXVBIOS.CFG"), std::ios::binary) << config;
  }

  CliBoard board_{WithTail(), "rom_type 4\nflash sst39sf010a\nwiring straight\n"};
  const std::string program_ = board_.Path("tree/bin/vrxflash");

  // The sample image, then data the part keeps after it.
  static std::vector<uint8_t> WithTail() {
    std::vector<uint8_t> rom = SampleImage("sample-7a10.rom");
    rom.resize(0x20000, 0xFF);
    rom[0xC000] = 0x12;
    return rom;
  }
};

TEST_F(UnknownPart, SaveReadsTheImageAndSaysWhy) {
  const CliResult save = board_.Run({"save", "out.rom"}, true, program_);
  ASSERT_EQ(save.status, 0) << save.out << save.err;
  EXPECT_TRUE(Contains(save.err, "not in the configuration, so its size is not known")) << save.err;
  EXPECT_EQ(CliBoard::ReadFile(board_.Path("out.rom")), SampleImage("sample-7a10.rom"));

  const CliResult verify = board_.Run({"verify", VRX_SOURCE_DIR "/data/images/sample-7a10.rom"},
                                      true, program_);
  EXPECT_EQ(verify.status, 0) << verify.out << verify.err;
}

TEST_F(UnknownPart, FlashIsRefusedAndTheRomUntouched) {
  const std::vector<uint8_t> before = board_.Rom();
  board_.WriteFile(board_.Path("v2.rom"), SampleImage("sample-7a10-v2.rom"));
  const CliResult flash =
      board_.Run({"flash", "--yes", "--backup", "backup.rom", "v2.rom"}, true, program_);
  EXPECT_EQ(flash.status, 1) << flash.out << flash.err;
  EXPECT_TRUE(Contains(flash.out + flash.err, "Flash type unknown.")) << flash.out << flash.err;
  EXPECT_TRUE(Contains(flash.err, "nothing was written")) << flash.err;
  EXPECT_EQ(board_.Rom(), before);
}

}  // namespace
}  // namespace vrx::test
