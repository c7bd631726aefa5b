// Two files compared: the fields, structures and byte ranges that differ,
// from fixtures made by changing known bytes of a sample.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "diff_text.h"
#include "file_commands.h"
#include "support/multi_image.h"
#include "vrx_file.h"

namespace vrx::fileapi {
namespace {

std::vector<uint8_t> Sample(const std::string& name = "sample-7a10.rom") {
  std::ifstream in(VRX_SOURCE_DIR "/data/images/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

constexpr uint32_t kBiosHeader = 0x200;  // the samples' BIOS header

uint16_t Word(const std::vector<uint8_t>& v, uint32_t at) { return v.at(at) | v.at(at + 1) << 8; }

ImageDiff Diff(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  return DiffFiles(a, "a.rom", b, "b.rom");
}

const FieldChange* Find(const FieldsDiff& fields, const std::string& name) {
  for (const FieldChange& c : fields.changes)
    if (c.field == name) return &c;
  return nullptr;
}

TEST(FileDiff, AChangedHeaderWordIsItsFieldItsStructureAndItsBytes) {
  const std::vector<uint8_t> a = Sample();
  std::vector<uint8_t> b = a;
  const uint32_t at = kBiosHeader + 28;
  b[at] = static_cast<uint8_t>(~a[at]);
  b[at + 1] = static_cast<uint8_t>(~a[at + 1]);
  const ImageDiff d = Diff(a, b);

  EXPECT_FALSE(d.Same());
  const FieldChange* word = Find(d.information, "file_info.header_word_28");
  ASSERT_NE(word, nullptr);
  EXPECT_EQ(word->a, std::to_string(Word(a, at)));
  EXPECT_EQ(word->b, std::to_string(Word(b, at)));
  EXPECT_TRUE(d.tables.changes.empty());
  ASSERT_EQ(d.structures.size(), 1u);
  EXPECT_EQ(d.structures[0].name, "BIOS header");
  EXPECT_EQ(d.structures[0].change, StructureChange::Change::kContent);
  ASSERT_EQ(d.ranges.size(), 1u);
  EXPECT_EQ(d.ranges[0].offset, at);
  EXPECT_EQ(d.ranges[0].length, 2u);
  EXPECT_EQ(d.differing, 2u);

  const CommandOutput out = DiffCommand(a, "a.rom", b, "b.rom");
  EXPECT_EQ(out.status, 1);
  char line[96];
  std::snprintf(line, sizeof line, "  %-28s 0x%X -> 0x%X\n", "file_info.header_word_28",
                Word(a, at), Word(b, at));
  EXPECT_NE(out.text.find(line), std::string::npos) << out.text;
  EXPECT_EQ(out.json.rfind("{\"exit\":1,\"same\":false,", 0), 0u) << out.json;
}

TEST(FileDiff, AChangedTableTextIsATableField) {
  const std::vector<uint8_t> a = Sample();
  std::vector<uint8_t> b = a;
  const uint16_t text = Word(a, kBiosHeader + 20);  // the chip configuration text
  b[text] = a[text] == 'Q' ? 'R' : 'Q';
  const ImageDiff d = Diff(a, b);
  const FieldChange* config = Find(d.tables, "chip_config_text");
  ASSERT_NE(config, nullptr);
  const std::string before(reinterpret_cast<const char*>(&a[text]));
  EXPECT_EQ(config->a, "\"" + before + "\"");
  EXPECT_EQ(config->b, "\"" + std::string(1, static_cast<char>(b[text])) + before.substr(1) + "\"");
}

// Register values and IDs read in hexadecimal, texts escaped as on a
// terminal; the document keeps JSON's values.
TEST(FileDiff, IntegersReadInHexadecimalAndTextsEscaped) {
  const std::vector<uint8_t> a = Sample();
  std::vector<uint8_t> b = a;
  const uint32_t pcir = Word(a, 0x18);
  b[pcir + 6] ^= 0x30;                               // the device ID's low byte
  b[0x50] = 0x07;                                    // a control code in the text at 0x50
  const CommandOutput out = DiffCommand(a, "a.rom", b, "b.rom");
  char device[96];
  std::snprintf(device, sizeof device, "  %-28s 0x%X -> 0x%X\n", "file_info.pcir_device_id",
                Word(a, pcir + 6), Word(b, pcir + 6));
  EXPECT_NE(out.text.find(device), std::string::npos) << out.text;
  const std::string text_50(a.begin() + 0x51, a.begin() + 0x60);
  EXPECT_NE(out.text.find(" -> \"\\x07" + text_50 + "\"\n"), std::string::npos) << out.text;
  // The document keeps JSON's own values.
  char json[96];
  std::snprintf(json, sizeof json, "{\"field\":\"file_info.pcir_device_id\",\"a\":%u,\"b\":%u}",
                Word(a, pcir + 6), Word(b, pcir + 6));
  EXPECT_NE(out.json.find(json), std::string::npos) << out.json;
}

// Differing bytes fewer than kJoinedGap equal bytes apart make one range.
TEST(FileDiff, ByteRangesJoinAcrossShortGapsOnly) {
  const struct {
    std::vector<uint32_t> changed;
    std::vector<ByteRange> ranges;
  } cases[] = {
      {{0x3000, 0x3001, 0x3002}, {{0x3000, 3, 3}}},
      {{0x3000, 0x3008}, {{0x3000, 9, 2}}},  // 7 equal bytes between
      {{0x3000, 0x3009}, {{0x3000, 1, 1}, {0x3009, 1, 1}}},  // 8 equal bytes
      {{0, 0xBFFF}, {{0, 1, 1}, {0xBFFF, 1, 1}}},
  };
  const std::vector<uint8_t> a = Sample();
  for (const auto& c : cases) {
    std::vector<uint8_t> b = a;
    for (uint32_t at : c.changed) b[at] ^= 0x5A;
    const ImageDiff d = Diff(a, b);
    ASSERT_EQ(d.ranges.size(), c.ranges.size()) << c.changed.back();
    for (std::size_t i = 0; i < c.ranges.size(); ++i) {
      EXPECT_EQ(d.ranges[i].offset, c.ranges[i].offset) << c.changed.back();
      EXPECT_EQ(d.ranges[i].length, c.ranges[i].length) << c.changed.back();
      EXPECT_EQ(d.ranges[i].differing, c.ranges[i].differing) << c.changed.back();
    }
    EXPECT_EQ(d.differing, c.changed.size());
  }
}

TEST(FileDiff, WhatOnlyTheLongerFileHoldsIsNamed) {
  // The first image says another follows it (its PCI data structure's
  // last-image bit clear), as in an option ROM of two images.
  std::vector<uint8_t> a = Sample();
  a[Word(a, 0x18) + 0x15] &= 0x7F;
  const std::vector<uint8_t> b = vrx::test::Joined(a, vrx::test::SecondImage(0x800, 7));
  const ImageDiff d = Diff(a, b);
  EXPECT_FALSE(d.Same());
  EXPECT_TRUE(d.ranges.empty());
  EXPECT_TRUE(d.information.changes.empty());
  ASSERT_EQ(d.structures.size(), 1u);
  EXPECT_EQ(d.structures[0].name, "following image");
  EXPECT_EQ(d.structures[0].change, StructureChange::Change::kOnlyB);
  ASSERT_TRUE(d.structures[0].b);
  EXPECT_EQ(d.structures[0].b->offset, a.size());

  const CommandOutput out = DiffCommand(a, "a.rom", b, "b.rom");
  EXPECT_EQ(out.status, 1);
  EXPECT_NE(out.json.find("\"only_in\":{\"file\":\"b\",\"offset\":49152,\"length\":2048}"),
            std::string::npos)
      << out.json;
  EXPECT_NE(out.text.find("  0x0C000  0x00800  only in b.rom\n"), std::string::npos) << out.text;
}

TEST(FileDiff, AFileThatIsNoImageGivesItsReasonsInPlaceOfFields) {
  const std::vector<uint8_t> notes = {'n', 'o', 't', 'e', 's', '\n'};
  const ImageDiff d = DiffFiles(Sample(), "a.rom", notes, "b.txt");
  EXPECT_EQ(d.information.a_error, "");
  EXPECT_EQ(d.information.b_error, "\"b.txt\" is not a valid ROM image file.");
  EXPECT_TRUE(d.information.changes.empty());
  EXPECT_NE(d.tables.b_error, "");
  EXPECT_EQ(d.b_map_error, "not a ROM image: it does not start with 55 AA");
  EXPECT_TRUE(d.structures.empty());
}

TEST(FileDiff, StatusesAreThoseOfCmp) {
  const std::vector<uint8_t> a = Sample();
  std::vector<uint8_t> changed = a;
  changed[0x4000] ^= 1;
  const std::vector<uint8_t> huge((16u << 20) + 1);
  struct Free {
    void operator()(VrxFileResult* r) const { vrx_result_free(r); }
  };
  const struct {
    const std::vector<uint8_t>* b;
    int status;
    const char* text;
    const char* error;
  } cases[] = {
      {&a, 0, "a.rom and b.rom are the same: 49152 bytes\n", ""},
      {&changed, 1, nullptr, ""},
      {&huge, 2, "",
       "cannot read b.rom: it holds 16777217 bytes, more than the largest expansion ROM a PCI "
       "device can decode (16777216 bytes)\n"},
  };
  for (const auto& c : cases) {
    const std::unique_ptr<VrxFileResult, Free> r(
        vrx_file_diff(a.data(), a.size(), "a.rom", c.b->data(), c.b->size(), "b.rom"));
    EXPECT_EQ(vrx_result_status(r.get()), c.status);
    if (c.text != nullptr) {
      EXPECT_STREQ(vrx_result_text(r.get()), c.text);
    }
    EXPECT_STREQ(vrx_result_error(r.get()), c.error);
  }
}

}  // namespace
}  // namespace vrx::fileapi
