// The file interface of the web page: bytes in, vrxflash's texts and the
// edited image out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "vrx_file.h"

namespace {

// Reads in binary mode so that no byte is translated. A file that cannot be opened gives an empty
// vector, not an error.
std::vector<uint8_t> Sample(const std::string& name) {
  std::ifstream in(VRX_SOURCE_DIR "/data/images/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Hands the result back through the interface's own release call, also when a failed ASSERT leaves
// the test early.
struct Free {
  void operator()(VrxFileResult* r) const { vrx_result_free(r); }
};
using Result = std::unique_ptr<VrxFileResult, Free>;

// Flags are one string with each flag and each value on its own line, as in
// "--part-number\n113-7A100-555\n". An empty string asks for no change beyond the new time.
Result Edit(const std::vector<uint8_t>& image, const char* flags, const VrxFileTime& now) {
  return Result(vrx_file_edit(image.data(), image.size(), "in.rom", "out.rom", flags, &now));
}

// Copies the bytes, so the vector stays valid after the result is freed. A size of 0 gives an
// empty vector.
std::vector<uint8_t> Bytes(const Result& r) {
  return {vrx_result_bytes(r.get()), vrx_result_bytes(r.get()) + vrx_result_size(r.get())};
}

TEST(FileInterface, AnEditCarriesTheGivenTimeAndARecordThatVerifies) {
  const std::vector<uint8_t> source = Sample("sample-7a10.rom");
  const Result r = Edit(source, "--part-number\n113-7A100-555\n", {2031, 7, 9, 8, 5});
  ASSERT_EQ(vrx_result_status(r.get()), 0) << vrx_result_error(r.get());
  // A success must leave the error text empty, just as a refusal must leave the text empty.
  EXPECT_STREQ(vrx_result_error(r.get()), "");
  // A search with rfind from position 0 can match only at the start, so this tests for a prefix.
  EXPECT_EQ(std::string(vrx_result_text(r.get())).rfind(
                "The edited image is saved to \"out.rom\"; its date text at 0x50 now holds", 0),
            0u)
      << vrx_result_text(r.get());

  const std::vector<uint8_t> edited = Bytes(r);
  // Stops the test on a wrong size, before the date text is cut out at fixed offsets.
  ASSERT_EQ(edited.size(), source.size());
  EXPECT_EQ(std::string(edited.begin() + 0x50, edited.begin() + 0x60), "2031/07/09 08:05");
  EXPECT_NE(std::string(edited.begin(), edited.end()).find("113-7A100-555"), std::string::npos);
  // The start value 0u makes the sum unsigned, so the bytes are added up in full and reduced
  // modulo 256 once.
  EXPECT_EQ(std::accumulate(edited.begin(), edited.end(), 0u) % 256, 0u);
  // An edit checks the record of what it edits first.
  const Result again = Edit(edited, "", {2031, 7, 9, 8, 6});
  // Success here therefore shows that the first edit left a record that matches its bytes.
  EXPECT_EQ(vrx_result_status(again.get()), 0) << vrx_result_error(again.get());
}

// The page's edit keeps what the file holds after its first image (a second
// image of a multi-image ROM) and edits the first image as it edits a file
// that holds it alone.
TEST(FileInterface, AnEditKeepsEveryByteAfterTheFirstImage) {
  const std::vector<uint8_t> first = Sample("sample-7a10.rom");
  std::vector<uint8_t> second(0x4000);
  for (size_t i = 0; i < second.size(); ++i) second[i] = static_cast<uint8_t>(i * 5 + 1);
  second[0] = 0x55, second[1] = 0xAA, second[2] = 0x20;
  std::vector<uint8_t> file = first;
  file.insert(file.end(), second.begin(), second.end());

  const char* flags = "--header-word-28\n0x1111\n";
  const Result whole = Edit(file, flags, {2031, 7, 9, 8, 5});
  ASSERT_EQ(vrx_result_status(whole.get()), 0) << vrx_result_error(whole.get());
  const Result alone = Edit(first, flags, {2031, 7, 9, 8, 5});
  ASSERT_EQ(vrx_result_status(alone.get()), 0) << vrx_result_error(alone.get());

  const std::vector<uint8_t> edited = Bytes(whole);
  ASSERT_EQ(edited.size(), file.size());
  EXPECT_TRUE(std::equal(second.begin(), second.end(), edited.begin() + first.size()));
  const std::vector<uint8_t> edited_first(edited.begin(), edited.begin() + first.size());
  EXPECT_EQ(edited_first, Bytes(alone));
  EXPECT_EQ(edited[0x21C] | edited[0x21D] << 8, 0x1111);  // BIOS header at 0x200
}

TEST(FileInterface, RefusedEditsGiveTheirTextAndNoImage) {
  const struct {
    const char* flags;
    int status;
    const char* error;
  } cases[] = {
      {"--header-word-28\nx\n", 64, "--header-word-28 needs a number from 0 to 0xFFFF, not \"x\"\n"},
      {"--register\nreg-0x140=1\n", 64, "--register needs --apply-registers 1 or 2\n"},
      {"--header-bytes\n99.1.0.1\n", 1, "Invalid entry!\nPlease see specs for reference.\n"},
      // The sample's tables write the indirect register 0x10C but not 0x10B.
      {"--register\nreg-0x10c=0x55\n--apply-registers\n1\n", 1,
       "--register reg-0x10c: register set 1 (--apply-registers 1) does not write the indirect "
       "registers 0x10A to 0x10F; set 2 does (--apply-registers 2); nothing was written\n"},
      {"--register\nreg-0x10b=0x55\n--apply-registers\n2\n", 1,
       "--register reg-0x10b: no register set writes it: the start-up tables of in.rom give it "
       "no value for this kind of image, so the edit cannot change it; nothing was written\n"},
      {"--memory-clock\n200\n", 1,
       "a clock edit needs the adapter: it reads the adapter's PLL reference divider; nothing "
       "was written\n"},
  };
  const std::vector<uint8_t> source = Sample("sample-7a10.rom");
  for (const auto& c : cases) {
    const Result r = Edit(source, c.flags, {2031, 7, 9, 8, 5});
    EXPECT_EQ(vrx_result_status(r.get()), c.status) << c.flags;
    EXPECT_STREQ(vrx_result_error(r.get()), c.error) << c.flags;
    EXPECT_STREQ(vrx_result_text(r.get()), "") << c.flags;
    EXPECT_EQ(vrx_result_size(r.get()), 0u) << c.flags;
  }
}

TEST(FileInterface, AFileThatIsNoImageIsNamed) {
  const std::vector<uint8_t> text = {'n', 'o', 't', 'e', 's', '\n'};
  const Result info(vrx_file_info(text.data(), text.size(), "notes.txt"));
  EXPECT_EQ(vrx_result_status(info.get()), 1);
  EXPECT_STREQ(vrx_result_error(info.get()), "\"notes.txt\" is not a valid ROM image file.\n");
  const Result map(vrx_file_map(text.data(), text.size(), "notes.txt"));
  EXPECT_EQ(vrx_result_status(map.get()), 1);
  EXPECT_STREQ(vrx_result_error(map.get()),
               "notes.txt: not a ROM image: it does not start with 55 AA\n");
  const Result empty(vrx_file_tables(nullptr, 0, "empty.rom"));
  EXPECT_EQ(vrx_result_status(empty.get()), 1);
  EXPECT_STRNE(vrx_result_error(empty.get()), "");
}

// The map needs no information block: a file the load operation refuses
// (cut inside its image) is mapped as vrxflash map maps it, with the warning.
TEST(FileInterface, AFileWhoseInformationCannotBeReadIsStillMapped) {
  const std::vector<uint8_t> sample = Sample("sample-7a10.rom");
  const std::vector<uint8_t> cut(sample.begin(), sample.begin() + 20000);
  const Result info(vrx_file_info(cut.data(), cut.size(), "cut.rom"));
  EXPECT_EQ(vrx_result_status(info.get()), 1);
  const Result map(vrx_file_map(cut.data(), cut.size(), "cut.rom"));
  ASSERT_EQ(vrx_result_status(map.get()), 0) << vrx_result_error(map.get());
  EXPECT_EQ(std::string(vrx_result_text(map.get())).rfind("cut.rom: 20000 bytes, 1 image", 0), 0u)
      << vrx_result_text(map.get());
  EXPECT_NE(std::string(vrx_result_error(map.get())).find("cut.rom is cut: it holds 20000 of the 49152 bytes"),
            std::string::npos)
      << vrx_result_error(map.get());
  EXPECT_GT(vrx_result_size(map.get()), 0u);
}

TEST(FileInterface, TheMapComesAsTextAndPicture) {
  const std::vector<uint8_t> source = Sample("sample-7a20.rom");
  const Result r(vrx_file_map(source.data(), source.size(), "dir/sample-7a20.rom"));
  ASSERT_EQ(vrx_result_status(r.get()), 0) << vrx_result_error(r.get());
  // The path went in with a directory, but the text must begin with the bare file name.
  EXPECT_EQ(std::string(vrx_result_text(r.get())).rfind("sample-7a20.rom: 49152 bytes, 1 image;", 0), 0u);
  const std::vector<uint8_t> svg = Bytes(r);
  const std::string picture(svg.begin(), svg.end());
  // The byte channel that carries the image after an edit carries the SVG picture here, so it is
  // read as text.
  EXPECT_EQ(picture.rfind("<?xml", 0), 0u);
  EXPECT_NE(picture.find("data-name=\"BIOS header\""), std::string::npos);
}

}  // namespace

namespace {

// The page warns of a damaged image as vrxflash does, and of nothing in an
// image the library itself has just edited.
TEST(FileInterface, InfoWarnsOfADamagedImageOnly) {
  std::vector<uint8_t> damaged = Sample("sample-7a10.rom");
  ++damaged[0x3000];
  const Result bad(vrx_file_info(damaged.data(), damaged.size(), "bad.rom"));
  EXPECT_EQ(vrx_result_status(bad.get()), 0);
  const std::string warnings = vrx_result_error(bad.get());
  EXPECT_NE(warnings.find("bad.rom has a wrong checksum: its 49152 bytes sum to 0x01"),
            std::string::npos)
      << warnings;
  EXPECT_NE(warnings.find("bad.rom has an integrity record that does not verify"),
            std::string::npos);
  EXPECT_NE(std::string(vrx_result_json(bad.get())).find(
                "\"image_damage\":[\"checksum\",\"integrity\"],\"checksum_ok\":false,"
                "\"checksum_sum\":1,\"integrity_ok\":false,\"cut\":false"),
            std::string::npos)
      << vrx_result_json(bad.get());

  const Result edited = Edit(Sample("sample-7a10.rom"), "--part-number\n113-7A100-555\n",
                             {2031, 7, 9, 8, 5});
  const std::vector<uint8_t> image = Bytes(edited);
  const Result good(vrx_file_info(image.data(), image.size(), "out.rom"));
  EXPECT_STREQ(vrx_result_error(good.get()), "");
  EXPECT_NE(std::string(vrx_result_json(good.get())).find("\"integrity_ok\":true"),
            std::string::npos);
}

}  // namespace
