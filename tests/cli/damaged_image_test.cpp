// Damaged images must not look healthy: info, map and tables of a damaged
// file, and detect and verify on a board whose ROM is damaged, say what is
// wrong (a wrong 8-bit sum, an integrity record that does not verify, a
// file cut short) on stderr and in the JSON document, while the sound
// samples show no warning at all.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cli_run.h"

namespace vrx::test {
namespace {

constexpr uint32_t kCodeByte = 0x3000;  // inside the samples' code filler

uint8_t Sum8(const std::vector<uint8_t>& bytes, std::size_t length) {
  uint8_t sum = 0;
  for (std::size_t i = 0; i < length && i < bytes.size(); ++i) sum = uint8_t(sum + bytes[i]);
  return sum;
}

std::vector<uint8_t> SumOffByOne() {
  std::vector<uint8_t> image = SampleImage("sample-7a10.rom");
  ++image[kCodeByte];
  return image;
}

// The byte sum stays 0 but the file hash changes: only the record tells.
std::vector<uint8_t> RecordBroken() {
  std::vector<uint8_t> image = SampleImage("sample-7a10.rom");
  ++image[kCodeByte];
  --image[kCodeByte + 1];
  return image;
}

std::vector<uint8_t> Cut() {
  std::vector<uint8_t> image = SampleImage("sample-7a10.rom");
  image.resize(30000);
  return image;
}

struct Damaged {
  const char* name;
  std::vector<uint8_t> bytes;
  std::vector<std::string> faults;  // as the file
  const char* warning;              // a part of the warning line
};

std::vector<Damaged> DamagedFiles() {
  return {
      {"sum off by one", SumOffByOne(), {"checksum", "integrity"},
       "has a wrong checksum: its 49152 bytes sum to 0x01"},
      {"record broken", RecordBroken(), {"integrity"},
       "has an integrity record that does not verify"},
      {"cut", Cut(), {"cut"}, "is cut: it holds 30000 of the 49152 bytes its header gives"},
  };
}

std::vector<std::string> Words(const Json& list) {
  std::vector<std::string> words;
  for (const Json& item : list.items) words.push_back(item.text);
  return words;
}

Json Document(const CliResult& r) {
  Json doc;
  EXPECT_TRUE(ParseJson(r.out, doc)) << r.out;
  return doc;
}

TEST(DamagedImage, FileCommandsWarnAndReportTheFaults) {
  for (const Damaged& d : DamagedFiles()) {
    for (const char* command : {"info", "map", "tables"}) {
      SCOPED_TRACE(std::string(d.name) + ", " + command);
      CliBoard board(SampleImage("sample-7a10.rom"));
      board.WriteFile(board.Path("bad.rom"), d.bytes);
      const CliResult text = board.Run({command, "bad.rom"});
      EXPECT_NE(text.err.find("warning: bad.rom " + std::string(d.warning)), std::string::npos)
          << text.err;
      // A warning: the status stays what it was (info refuses a cut file).
      const bool refused = std::string(command) == "info" && d.faults[0] == "cut";
      EXPECT_EQ(text.status, refused ? 1 : 0) << text.err;

      const Json doc = Document(board.Run({"--json", command, "bad.rom"}));
      EXPECT_EQ(Words(doc["image_damage"]), d.faults);
      const bool cut = d.faults[0] == "cut";
      EXPECT_EQ(doc["cut"].boolean, cut);
      if (cut) {
        EXPECT_EQ(doc["checksum_ok"].kind, Json::kNull);
        EXPECT_EQ(doc["integrity_ok"].kind, Json::kNull);
      } else {
        EXPECT_EQ(doc["checksum_sum"].number, Sum8(d.bytes, 49152));
        EXPECT_EQ(doc["checksum_ok"].boolean, Sum8(d.bytes, 49152) == 0);
        EXPECT_EQ(doc["integrity_ok"].kind, Json::kBool);
        EXPECT_FALSE(doc["integrity_ok"].boolean);
      }
    }
  }
}

// The ROM holds the damaged image as a failed or killed flash leaves it: the
// part's bytes past a cut file are erased, so its sum is off.
TEST(DamagedImage, DetectAndVerifyJudgeTheRomsImage) {
  for (const Damaged& d : DamagedFiles()) {
    SCOPED_TRACE(d.name);
    CliBoard board(d.bytes);
    board.WriteFile(board.Path("good.rom"), SampleImage("sample-7a10.rom"));
    std::vector<uint8_t> part = d.bytes;
    part.resize(49152, 0xFF);
    const uint8_t sum = Sum8(part, 49152);
    ASSERT_TRUE(d.faults[0] != "cut" || sum != 0);

    const CliResult detect = board.Run({"detect", "--no-backup"});
    EXPECT_EQ(detect.status, 0) << detect.err;
    EXPECT_NE(detect.err.find("warning: the ROM's image"), std::string::npos) << detect.err;
    EXPECT_NE(detect.err.find("the ROM's image is damaged"), std::string::npos) << detect.err;
    EXPECT_NE(detect.err.find("vrxflash restore --yes --sim "), std::string::npos) << detect.err;
    EXPECT_NE(detect.err.find(" BACKUP\n"), std::string::npos) << detect.err;

    const CliResult verify = board.Run({"verify", "good.rom"});
    EXPECT_EQ(verify.status, 1) << verify.err;  // the ROM differs from the sound file
    EXPECT_NE(verify.err.find("warning: the ROM's image"), std::string::npos) << verify.err;

    const Json verified = Document(board.Run({"--json", "verify", "good.rom"}));
    EXPECT_EQ(verified["checksum_sum"].number, sum);
    EXPECT_FALSE(verified["integrity_ok"].boolean);
    const Json doc = Document(board.Run({"--json", "detect", "--no-backup"}));
    EXPECT_EQ(doc["checksum_sum"].number, sum);
    EXPECT_EQ(doc["checksum_ok"].boolean, sum == 0);
    EXPECT_FALSE(doc["integrity_ok"].boolean);
    EXPECT_EQ(doc["cut"].boolean, false);
    const std::vector<std::string> faults = Words(doc["image_damage"]);
    EXPECT_NE(std::find(faults.begin(), faults.end(), "integrity"), faults.end());
  }
}

// A ROM that no longer starts with 55 AA (the flash was killed after the
// first bytes were erased) is damaged, though the library calls it blank.
// An erased part (killed right after the erase) is one the library calls
// blank, and cannot be read back: it is judged the same.
TEST(DamagedImage, DetectOfARomWithoutItsSignatureAdvisesTheRestore) {
  for (const std::size_t erased : {std::size_t{256}, std::size_t{49152}}) {
    SCOPED_TRACE(erased);
    std::vector<uint8_t> rom = SampleImage("sample-7a10.rom");
    std::fill(rom.begin(), rom.begin() + erased, 0xFF);
    CliBoard board(rom);
    const CliResult detect = board.Run({"detect", "--no-backup"});
    EXPECT_NE(detect.err.find("it does not start with 55 AA"), std::string::npos) << detect.err;
    EXPECT_NE(detect.err.find("vrxflash restore --yes --sim "), std::string::npos) << detect.err;
    const Json doc = Document(board.Run({"--json", "detect", "--no-backup"}));
    EXPECT_EQ(Words(doc["image_damage"]), std::vector<std::string>{"signature"});
    EXPECT_EQ(doc["checksum_ok"].kind, Json::kNull);
  }
}

TEST(DamagedImage, SoundSamplesShowNoWarning) {
  for (const char* sample : {"sample-7a10.rom", "sample-7a10-v2.rom", "sample-7a20.rom"}) {
    CliBoard board(SampleImage(sample));
    board.WriteFile(board.Path("image.rom"), SampleImage(sample));
    const std::vector<std::vector<std::string>> runs = {{"info", "image.rom"},
                                                        {"map", "image.rom"},
                                                        {"tables", "image.rom"},
                                                        {"detect", "--no-backup"},
                                                        {"verify", "image.rom"}};
    for (std::vector<std::string> args : runs) {
      SCOPED_TRACE(std::string(sample) + ", " + args[0]);
      const CliResult text = board.Run(args);
      EXPECT_EQ(text.err.find("warning"), std::string::npos) << text.err;
      EXPECT_EQ(text.err.find("damaged"), std::string::npos) << text.err;
      args.insert(args.begin(), "--json");
      const Json doc = Document(board.Run(args));
      EXPECT_EQ(doc["image_damage"].kind, Json::kArray);
      EXPECT_TRUE(doc["image_damage"].items.empty());
      EXPECT_TRUE(doc["checksum_ok"].boolean);
      EXPECT_EQ(doc["checksum_sum"].number, 0);
      EXPECT_TRUE(doc["integrity_ok"].boolean);
      EXPECT_EQ(doc["cut"].kind, Json::kBool);
      EXPECT_FALSE(doc["cut"].boolean);
    }
  }
}

}  // namespace
}  // namespace vrx::test
