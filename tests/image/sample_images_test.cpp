// The committed sample images: what the boards and the examples rely on.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "image/bios_info.h"
#include "support/fake_platform.h"

namespace vrx {
namespace {

// Binary mode keeps the bytes unchanged on every platform. A file that can't be opened gives an
// empty vector, which the size check in the test then reports.
std::vector<uint8_t> ReadSample(const std::string& name) {
  std::ifstream in(std::string(VRX_SOURCE_DIR) + "/data/images/" + name, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

struct SampleCase {
  const char* file;
  uint16_t device_id;
  uint8_t version_byte;  // header byte 3
  const char* part_number;
};

TEST(SampleImages, AreWholeValidImagesOfTheirDevice) {
  const SampleCase cases[] = {
      {"sample-7a10.rom", 0x7A10, 0x01, "113-7A100-101"},
      {"sample-7a10-v2.rom", 0x7A10, 0x02, "113-7A100-102"},
      {"sample-7a20.rom", 0x7A20, 0x01, "113-7A200-101"},
  };
  test::FakePlatform platform;
  Context ctx(platform);
  for (const SampleCase& c : cases) {
    SCOPED_TRACE(c.file);
    std::vector<uint8_t> bytes = ReadSample(c.file);
    ASSERT_EQ(bytes.size(), 49152u);
    EXPECT_EQ(bytes[2], 0x60);
    uint8_t sum = 0;
    for (uint8_t b : bytes) sum = static_cast<uint8_t>(sum + b);
    EXPECT_EQ(sum, 0);

    bytes.resize(kRomImageSize, 0xFF);
    BiosInfo info;
    ASSERT_TRUE(ParseBiosInfo(ctx, bytes.data(), info).ok());
    EXPECT_EQ(info.pcir_vendor_id, 0x1E5A);
    EXPECT_EQ(info.pcir_device_id, c.device_id);
    EXPECT_EQ(info.header_bytes[1], c.version_byte);
    EXPECT_STREQ(info.part_number, c.part_number);
  }
  EXPECT_NE(ReadSample("sample-7a10.rom"), ReadSample("sample-7a10-v2.rom"));
}

}  // namespace
}  // namespace vrx
