// vrxflash map: every byte of the file in exactly one row, and a picture
// drawn to scale with labels that do not overlap.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>

#include "cli_run.h"

namespace vrx::test {
namespace {

struct Row {
  std::string name;
  uint32_t offset = 0, length = 0;
};

uint16_t Word(const std::vector<uint8_t>& v, uint32_t at) { return v.at(at) | v.at(at + 1) << 8; }

// The rows of the text table that own bytes: "NAME   0xOOOOO  0xLLLLL[  detail]".
std::vector<Row> Rows(const std::string& text) {
  static const std::regex kRow("^(.*\\S) +0x([0-9A-F]{5})  0x([0-9A-F]{5})(  .*)?$");
  std::vector<Row> rows;
  std::istringstream lines(text);
  std::smatch m;
  for (std::string line; std::getline(lines, line);) {
    if (!std::regex_match(line, m, kRow)) continue;
    rows.push_back({m[1], static_cast<uint32_t>(std::stoul(m[2], nullptr, 16)),
                    static_cast<uint32_t>(std::stoul(m[3], nullptr, 16))});
  }
  return rows;
}

// Each row begins where the one before it ended; the last ends with the file.
void ExpectPartition(const std::vector<Row>& rows, uint32_t size, const std::string& text) {
  uint32_t next = 0;
  for (const Row& r : rows) {
    EXPECT_EQ(r.offset, next) << r.name << "\n" << text;
    EXPECT_GT(r.length, 0u) << r.name;
    next = r.offset + r.length;
  }
  EXPECT_EQ(next, size) << text;
}

bool Has(const std::vector<Row>& rows, const std::string& name, uint32_t offset, uint32_t length) {
  return std::any_of(rows.begin(), rows.end(), [&](const Row& r) {
    return r.name == name && r.offset == offset && r.length == length;
  });
}

// The sample with a 1 KiB EFI image behind it in the chain.
std::vector<uint8_t> TwoImages() {
  std::vector<uint8_t> image = SampleImage("sample-7a10.rom");
  image[Word(image, 0x18) + 0x15] &= 0x7F;
  std::vector<uint8_t> efi(1024, 0x11);
  efi[0] = 0x55, efi[1] = 0xAA, efi[0x18] = 0x40, efi[0x19] = 0;
  std::copy_n("PCIR", 4, efi.begin() + 0x40);
  efi[0x50] = 2, efi[0x51] = 0, efi[0x54] = 3, efi[0x55] = 0x80;
  image.insert(image.end(), efi.begin(), efi.end());
  return image;
}

TEST(VrxflashMap, EveryByteBelongsToOneRow) {
  CliBoard board(SampleImage("sample-7a10.rom"));
  const std::vector<uint8_t> sample = SampleImage("sample-7a10.rom");
  const uint32_t header = Word(sample, 0x48);

  // The sample: the gaps between structures, the code-like filler and the
  // tables' revision bytes all have a row.
  const CliResult plain = board.Run({"map", VRX_SOURCE_DIR "/data/images/sample-7a10.rom"}, false);
  ASSERT_EQ(plain.status, 0) << plain.err;
  EXPECT_TRUE(plain.out.starts_with("sample-7a10.rom: 49152 bytes, 1 image;")) << plain.out;
  const std::vector<Row> rows = Rows(plain.out);
  ExpectPartition(rows, 49152, plain.out);
  EXPECT_TRUE(Has(rows, "data not described", 0x4A, 6)) << plain.out;
  EXPECT_TRUE(Has(rows, "data not described", 0x2000, 0x9C00)) << plain.out;
  EXPECT_TRUE(Has(rows, "1st init block", Word(sample, header + 12) - 1u, 0x29)) << plain.out;
  EXPECT_TRUE(Has(rows, "memory config table", Word(sample, header + 72) - 1u, 0xF)) << plain.out;

  // A later image of the chain, and bytes after it that nothing describes.
  std::vector<uint8_t> two = TwoImages();
  two.insert(two.end(), 100, 0x5A);
  board.WriteFile(board.Path("two.rom"), two);
  const CliResult chained = board.Run({"map", "two.rom"}, false);
  ASSERT_EQ(chained.status, 0) << chained.err;
  EXPECT_TRUE(chained.out.starts_with("two.rom: 50276 bytes, 2 images;")) << chained.out;
  const std::vector<Row> chain_rows = Rows(chained.out);
  ExpectPartition(chain_rows, 50276, chained.out);
  EXPECT_TRUE(Has(chain_rows, "following image", 0xC000, 0x400)) << chained.out;
  EXPECT_NE(chained.out.find("following image            0x0C000  0x00400  EFI\n"), std::string::npos);
  EXPECT_TRUE(Has(chain_rows, "data not described", 0xC400, 100)) << chained.out;

  // A structure inside another splits it: the clock table moved into the
  // integrity record.
  std::vector<uint8_t> nested = sample;
  const uint32_t record = Word(sample, header + 14);
  nested[header + 48] = static_cast<uint8_t>(record + 8);
  nested[header + 49] = static_cast<uint8_t>((record + 8) >> 8);
  board.WriteFile(board.Path("nested.rom"), nested);
  const CliResult inner = board.Run({"map", "nested.rom"}, false);
  ASSERT_EQ(inner.status, 0) << inner.err;
  const std::vector<Row> inner_rows = Rows(inner.out);
  ExpectPartition(inner_rows, 49152, inner.out);
  EXPECT_TRUE(Has(inner_rows, "integrity record", record, 8)) << inner.out;
  EXPECT_TRUE(Has(inner_rows, "clock table", record + 8, 40)) << inner.out;
  EXPECT_TRUE(Has(inner_rows, "integrity record (continued)", record + 48, 16)) << inner.out;
}

// The picture's geometry, read back through an XML parser: per box its
// row's offset and length and the rectangle's y and height, and per label
// its y and whether it lies beside the bar.
std::string Geometry(const std::string& svg_path) {
  const std::string script =
      "import sys, xml.etree.ElementTree as E\n"
      "ns='{http://www.w3.org/2000/svg}'\n"
      "root=E.parse(sys.argv[1]).getroot()\n"
      "print('title', root.find(ns+'text').text)\n"
      "for g in root.iter(ns+'g'):\n"
      "  if g.get('class') not in ('region','image'): continue\n"
      "  r=g.find(ns+'rect'); t=g.findall(ns+'text')[-1]\n"
      "  print('box', int(g.get('data-offset'),16), int(g.get('data-length'),16), r.get('y'),"
      " r.get('height'), t.get('y'), float(t.get('x'))>float(r.get('x'))+float(r.get('width')))\n";
  std::ofstream(svg_path + ".py") << script;
  const std::string out = svg_path + ".txt";
  const std::string command = "python3 '" + svg_path + ".py' '" + svg_path + "' > '" + out + "'";
  if (std::system(command.c_str()) != 0) return "unparsable";
  return ReadText(out);
}

TEST(VrxflashMap, ThePictureIsDrawnToScale) {
  if (std::system("python3 -c 'import xml.etree.ElementTree' 2>/dev/null") != 0)
    GTEST_SKIP() << "no python3 to read the SVG";
  CliBoard board(SampleImage("sample-7a10.rom"));
  board.WriteFile(board.Path("two.rom"), TwoImages());
  ASSERT_EQ(board.Run({"map", "two.rom", "--svg", "map.svg"}, false).status, 0);
  const std::string geometry = Geometry(board.Path("map.svg"));
  std::istringstream lines(geometry);
  std::string kind;
  std::string title;
  lines >> kind;
  std::getline(lines, title);
  EXPECT_EQ(title, " two.rom: 50176 bytes, 2 images") << geometry;

  struct Box {
    uint32_t offset = 0, length = 0;
    double y = 0, height = 0, label_y = 0;
    bool beside = false;
  };
  std::vector<Box> boxes;
  for (std::string word; lines >> word;) {
    ASSERT_EQ(word, "box") << geometry;
    Box b;
    std::string beside;
    lines >> b.offset >> b.length >> b.y >> b.height >> b.label_y >> beside;
    b.beside = beside == "True";
    boxes.push_back(b);
  }
  ASSERT_GT(boxes.size(), 20u);
  // One scale, from the first box's top and the last box's.
  const double top = boxes.front().y;
  const double per_byte = (boxes.back().y - top) / boxes.back().offset;
  uint32_t next = 0;
  int beside = 0;
  double last_beside = -1e9;
  for (const Box& b : boxes) {
    EXPECT_EQ(b.offset, next) << geometry;
    next = b.offset + b.length;
    // Every box starts where its offset lies on that scale and is as long
    // as its length, but never thinner than 3 px.
    EXPECT_NEAR(b.y, top + b.offset * per_byte, 0.11) << b.offset;
    EXPECT_NEAR(b.height, std::max(b.length * per_byte, 3.0), 0.11) << b.offset;
    if (b.beside) {
      ++beside;
      EXPECT_GE(b.label_y - last_beside, 14.9) << "labels overlap at " << b.offset;
      last_beside = b.label_y;
    } else {
      EXPECT_GE(b.height, 15) << "a label inside a box too small for it at " << b.offset;
    }
  }
  EXPECT_EQ(next, 50176u);
  EXPECT_GT(beside, 20);
  EXPECT_LT(beside, static_cast<int>(boxes.size()));

  if (std::system("command -v rsvg-convert >/dev/null") == 0) {
    const std::string png = board.Path("map.png");
    EXPECT_EQ(std::system(("rsvg-convert '" + board.Path("map.svg") + "' -o '" + png + "'").c_str()), 0);
    EXPECT_GT(CliBoard::ReadFile(png).size(), 1000u);
  }
}

}  // namespace
}  // namespace vrx::test
