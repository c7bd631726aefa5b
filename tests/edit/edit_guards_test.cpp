// EditImage on its own: the TV and multimedia edits stay inside tables that
// exist and read their texts as C's base-16 conversion does, a refused
// clock edit leaves the caller's image as it was, an edit whose rebuilt
// image sums to 0 is kept, and the sample images of data/images can be
// edited.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>

#include "builders/integrity_stamp.h"
#include "edit/edit_image.h"
#include "edit_fixture.h"
#include "support/fake_backend.h"
#include "support/fake_platform.h"
#include "support/sim_fixture.h"

namespace vrx::test {
namespace {

struct Editor {
  FakePlatform platform;
  Context ctx{platform};
  Editor() {
    platform.local_time = EditTime();
    InstallFakeBackend(ctx).pll[0x28 / 4] = 12;
  }
};

std::vector<uint8_t> InBuffer(const std::vector<uint8_t>& image) {
  std::vector<uint8_t> buffer(kBufferSize, 0xFF);
  std::copy(image.begin(), image.end(), buffer.begin());
  return buffer;
}

TEST(EditImageTables, TvAndMultimediaEditsStayInsideTheirTables) {
  struct Case {
    const char* name;
    std::function<void(ImageRecipe&)> image;
    const char* tv;
    const char* multimedia;
    std::function<void(ImageRecipe&)> expect;
  } cases[] = {
      // Without the guards these would land on image bytes 7 and 0..11.
      {"no TV table", [](ImageRecipe& s) { s.tv.reset(); }, "0x05", "", [](ImageRecipe&) {}},
      {"no multimedia table", [](ImageRecipe& s) { s.multimedia.clear(); }, "",
       "ff ff ff ff ff ff ff ff ff ff ff ff ", [](ImageRecipe&) {}},
      {"four-byte multimedia table",
       [](ImageRecipe& s) { s.multimedia = {0x10, 0x21, 0x32, 0x43}; }, "",
       "a0 a1 a2 a3 a4 a5 a6 a7 a8 a9 aa ab ",
       [](ImageRecipe& s) { s.multimedia = {0xA0, 0xA1, 0xA2, 0xA3}; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EditFixture f = DefaultFixture();
    c.image(f.recipe);
    std::vector<uint8_t> buffer = InBuffer(BuildImage(f).bytes);
    auto request = UnchangedEdit(f, 3);
    std::strcpy(request->tv_standard_text, c.tv);
    std::strcpy(request->multimedia_text, c.multimedia);
    Editor editor;
    std::string report;
    const Result applied = EditImage(editor.ctx, buffer.data(), f.recipe.length, *request, report);
    ASSERT_TRUE(applied.ok()) << applied.text;

    const std::vector<uint8_t> edited(buffer.begin(), buffer.begin() + f.recipe.length);
    c.expect(f.recipe);
    f.recipe.text_50 = kEditDate;
    EXPECT_TRUE(RecordIsValid(edited));
    EXPECT_EQ(FirstDifference(edited, WithRecordOf(BuildImage(f, false).bytes, edited)), "");
    EXPECT_EQ(std::count(buffer.begin() + f.recipe.length, buffer.end(), 0xFF),
              static_cast<long>(kBufferSize - f.recipe.length));
  }
}

// The fixture's image edited with the given TV and multimedia texts and
// nothing else; the status and the edited image bytes.
struct TextEdit {
  int16_t status;
  std::vector<uint8_t> edited;
  std::string message;
};
TextEdit EditTexts(const EditFixture& f, const char* tv, const char* multimedia) {
  std::vector<uint8_t> buffer = InBuffer(BuildImage(f).bytes);
  auto request = UnchangedEdit(f, 3);
  std::strcpy(request->tv_standard_text, tv);
  std::strcpy(request->multimedia_text, multimedia);
  Editor editor;
  std::string report;
  const Result edited = EditImage(editor.ctx, buffer.data(), f.recipe.length, *request, report);
  return {edited.status, std::vector<uint8_t>(buffer.begin(), buffer.begin() + f.recipe.length),
          edited.ok() ? report : edited.text};
}

// The fixture's image as the edit must leave it: `expected` with the edit
// date, the record taken from the edited image (checked on its own).
void ExpectEdited(const std::vector<uint8_t>& edited, EditFixture expected) {
  expected.recipe.text_50 = kEditDate;
  EXPECT_TRUE(RecordIsValid(edited));
  EXPECT_EQ(FirstDifference(edited, WithRecordOf(BuildImage(expected, false).bytes, edited)), "");
}

TEST(EditImageTexts, TvStandardTextReadsAsCBase16) {
  struct Case {
    const char* text;
    uint8_t standard;  // the fixture's own is 0x02
  } cases[] = {
      {"0x05", 0x05},  {"5", 0x05},    {" \n\t5", 0x05}, {"\n0x7", 0x07},
      {"\r\v\f9", 0x09}, {"-1", 0xFF},   {"-0x2", 0xFE},  {"+0xA", 0x0A},
      {"0X0c", 0x0C},  {"12345", 0x34}, {"  0x1F", 0x00},  // only four characters count
      {"- 1", 0x00},   {"0x", 0x00},    {"zz", 0x00},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
    const EditFixture f = DefaultFixture();
    const TextEdit result = EditTexts(f, c.text, "");
    ASSERT_EQ(result.status, 0) << result.message;
    EditFixture expected = f;
    expected.recipe.tv->standard = c.standard;
    ExpectEdited(result.edited, expected);
  }
}

TEST(EditImageTexts, MultimediaTextReadsEachByteAsCBase16) {
  const EditFixture f = DefaultFixture();
  // Two characters every three: "-1" wraps to 0xFF, a line break or a sign
  // may lead, "0x" and "x1" hold no digit.
  const TextEdit result = EditTexts(f, "", "-1 \n5 +a  7 0x x1 76 87 98 A9 ba cb ");
  ASSERT_EQ(result.status, 0) << result.message;
  EditFixture expected = f;
  expected.recipe.multimedia = {0xFF, 0x05, 0x0A, 0x07, 0x00, 0x00,
                                0x76, 0x87, 0x98, 0xA9, 0xBA, 0xCB};
  ExpectEdited(result.edited, expected);
}

TEST(EditImageTables, EditWhoseRebuiltImageSumsToZeroIsKept) {
  const EditFixture f = DefaultFixture();
  const uint32_t length = f.recipe.length;
  std::vector<uint8_t> image = BuildImage(f, false).bytes;
  // From 0xFF80 the rebuilt record balances only with a sum byte of 0.
  TuneRebuildSum(image, length, kEditDate, 0xFF80, 0x4000, 0x7000);
  std::vector<uint8_t> expected = image;
  std::memcpy(&expected[0x50], kEditDate, 16);
  // The unedited image's last date byte is free: it is tried until the
  // test's own stamp gives the image a record.
  for (uint8_t last = '0'; !StampIntegrityRecord(image, length); ++last) image[0x5F] = last;

  std::vector<uint8_t> buffer = InBuffer(image);
  auto request = UnchangedEdit(f, 3);
  Editor editor;
  std::string report;
  const Result applied = EditImage(editor.ctx, buffer.data(), length, *request, report);
  ASSERT_TRUE(applied.ok()) << applied.text;

  const std::vector<uint8_t> edited(buffer.begin(), buffer.begin() + length);
  EXPECT_EQ(FormatSum(edited.data(), length), 0);
  EXPECT_TRUE(RecordIsValid(edited));
  EXPECT_EQ(FirstDifference(edited, WithRecordOf(expected, edited)), "");
  EXPECT_EQ(report, ExpectedReport(edited));
}

TEST(EditImageTables, RefusedClockEditLeavesTheCallersImageAsItWas) {
  const EditFixture f = DefaultFixture();
  std::vector<uint8_t> buffer = InBuffer(BuildImage(f).bytes);
  const std::vector<uint8_t> before = buffer;
  auto request = UnchangedEdit(f, 3);
  request->new_header_bytes[1] = 0x09;
  request->register_values[0] = 0xE1440001;
  request->register_values[13] = 0xF00A0013;
  request->apply_registers_2 = 1;
  std::strcpy(request->tv_standard_text, "0x05");
  request->engine_clock_mhz = 190.0f;  // would succeed on its own
  request->memory_clock_mhz = 1.0f;    // no feedback divider reaches 5
  Editor editor;
  std::string report;
  const Result refused = EditImage(editor.ctx, buffer.data(), f.recipe.length, *request, report);
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.text, "Can't set MEMORY clock to 1.00 MHz: no PLL divider gives this clock.\n");
  EXPECT_EQ(FirstDifference(buffer, before), "");
  EXPECT_EQ(editor.ctx.pll_edit_pass, 0);
}

std::vector<uint8_t> ReadSample(const std::string& name) {
  std::ifstream in(std::string(VRX_SOURCE_DIR) + "/data/images/" + name, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

TEST(EditImageTables, SampleImagesCanBeEdited) {
  struct Sample {
    const char* file;
    const char* part_number;
    std::array<uint8_t, 4> header_bytes;
  } samples[] = {
      {"sample-7a10.rom", "113-7A100-101", {0x10, 0x01, 0x00, 0x01}},
      {"sample-7a10-v2.rom", "113-7A100-102", {0x10, 0x02, 0x00, 0x01}},
      {"sample-7a20.rom", "113-7A200-101", {0x20, 0x01, 0x00, 0x01}},
  };
  for (const Sample& s : samples) {
    SCOPED_TRACE(s.file);
    const std::vector<uint8_t> image = ReadSample(s.file);
    ASSERT_EQ(image.size(), 0xC000u);
    std::vector<uint8_t> buffer = InBuffer(image);
    auto request = NewRequest(3);
    std::strcpy(request->new_part_number, s.part_number);
    std::memcpy(request->new_header_bytes, s.header_bytes.data(), 4);
    request->new_header_bytes[3] = 0x02;
    request->new_header_word_28 = ImageRecipe{}.header_word_28;
    request->new_header_word_30 = ImageRecipe{}.header_word_30;
    request->memory_clock_mhz = 183.0f;
    request->engine_clock_mhz = ImageRecipe{}.engine_clock / 100.0f;
    Editor editor;
    std::string report;
    const Result applied = EditImage(editor.ctx, buffer.data(), 0xC000, *request, report);
    ASSERT_TRUE(applied.ok()) << applied.text;
    const std::vector<uint8_t> edited(buffer.begin(), buffer.begin() + 0xC000);
    EXPECT_TRUE(RecordIsValid(edited));
    EXPECT_EQ(edited[ImageRecipe{}.header_offset + 5], 0x02);
    EXPECT_EQ(WordAt(edited, ImageRecipe{}.clock_table_offset + 8), 18300);
  }
}

}  // namespace
}  // namespace vrx::test
