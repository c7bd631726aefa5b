// A parallel part the configuration does not list: its size is not known,
// so a whole-part read cannot be made. save refuses, verify compares the
// image alone and says so, and flash refuses before it asks anything.
#include <gtest/gtest.h>

#include <algorithm>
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

TEST_F(UnknownPart, SaveOfTheWholePartIsRefusedAndTheImageAloneIsSavedOnlyWhenAsked) {
  const CliResult save = board_.Run({"save", "out.rom"}, true, program_);
  EXPECT_EQ(save.status, 1) << save.out << save.err;
  EXPECT_TRUE(Contains(save.err, "so its size is not known. Nothing was saved.")) << save.err;
  EXPECT_FALSE(std::filesystem::exists(board_.Path("out.rom")));
  std::vector<std::string> files = board_.Files();
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, std::vector<std::string>({"board.board", "rom.bin", "tree"}));

  const CliResult image = board_.Run({"save", "--image", "image.rom"}, true, program_);
  ASSERT_EQ(image.status, 0) << image.out << image.err;
  EXPECT_EQ(CliBoard::ReadFile(board_.Path("image.rom")), SampleImage("sample-7a10.rom"));
  EXPECT_FALSE(Contains(image.out, "Whole flash part")) << image.out;
}

TEST_F(UnknownPart, VerifyComparesTheImageAloneAndSaysNothingOfThePartPastIt) {
  const CliResult verify = board_.Run({"verify", VRX_SOURCE_DIR "/data/images/sample-7a10.rom"},
                                      true, program_);
  EXPECT_EQ(verify.status, 0) << verify.out << verify.err;
  EXPECT_TRUE(Contains(verify.err, "so its size is not known: reading the image alone")) << verify.err;
  EXPECT_FALSE(Contains(verify.out, "every byte of the flash part")) << verify.out;
  EXPECT_FALSE(Contains(verify.out, "Past it")) << verify.out;

  // The document names no size for the part: 49152 bytes are its image.
  const CliResult json = board_.Run(
      {"--json", "verify", VRX_SOURCE_DIR "/data/images/sample-7a10.rom"}, true, program_);
  EXPECT_EQ(json.status, 0) << json.out << json.err;
  Json doc;
  ASSERT_TRUE(ParseJson(json.out, doc)) << json.out;
  EXPECT_EQ(doc["part_bytes"].kind, Json::kNull) << json.out;
  EXPECT_EQ(doc["whole_part_compared"].kind, Json::kBool) << json.out;
  EXPECT_FALSE(doc["whole_part_compared"].boolean) << json.out;
  EXPECT_TRUE(doc["matches"].boolean) << json.out;
}

// The library never writes a part it does not know: the flash is refused
// before the question and the backup, whatever backup was accepted.
TEST_F(UnknownPart, FlashIsRefusedBeforeTheQuestionAndAnyBackup) {
  const std::vector<uint8_t> before = board_.Rom();
  board_.WriteFile(board_.Path("v2.rom"), SampleImage("sample-7a10-v2.rom"));
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"flash", "--yes", "--backup", "backup.rom", "v2.rom"},
        std::vector<std::string>{"flash", "--yes", "--backup-image-only", "--backup",
                                 "backup.rom", "v2.rom"}}) {
    const CliResult flash = board_.Run(args, true, program_);
    EXPECT_EQ(flash.status, 1) << flash.out << flash.err;
    EXPECT_TRUE(Contains(flash.err, "vrxflash: not flashing v2.rom: the adapter's flash part is "
                                    "not in the configuration, so the library does not write it "
                                    "(Flash type unknown.); nothing was written"))
        << flash.err;
    EXPECT_FALSE(Contains(flash.err, "saved")) << flash.err;
    EXPECT_FALSE(Contains(flash.err, "progress:")) << flash.err;
    EXPECT_FALSE(std::filesystem::exists(board_.Path("backup.rom")));
    EXPECT_EQ(board_.Rom(), before);
  }
}

}  // namespace
}  // namespace vrx::test
