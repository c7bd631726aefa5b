// The page's bound on the files it shows: an option ROM larger than the
// largest flash part is shown; one larger than a PCI device's expansion ROM
// can decode (16 MiB) is refused, and the page can ask before it reads it.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "support/multi_image.h"
#include "vrx_file.h"

namespace {

struct Free {
  void operator()(VrxFileResult* r) const { vrx_result_free(r); }
};
using Result = std::unique_ptr<VrxFileResult, Free>;

// The sample's 48 KiB image, then a second image header, padded to `size`.
std::vector<uint8_t> LongOptionRom(std::size_t size) {
  std::ifstream in(VRX_SOURCE_DIR "/data/images/sample-7a10.rom", std::ios::binary);
  return vrx::test::LongOptionRom(
      {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()}, size);
}

TEST(InspectedSize, FilesLargerThanThePartAreShownUpToSixteenMegabytes) {
  const std::vector<uint8_t> file = LongOptionRom(244 * 1024);
  using Call = VrxFileResult* (*)(const uint8_t*, size_t, const char*);
  for (Call call : {Call(&vrx_file_info), Call(&vrx_file_tables), Call(&vrx_file_map)}) {
    const Result r(call(file.data(), file.size(), "nic.rom"));
    EXPECT_EQ(vrx_result_status(r.get()), 0) << vrx_result_error(r.get());
  }
  const Result info(vrx_file_info(file.data(), file.size(), "nic.rom"));
  EXPECT_NE(std::string(vrx_result_text(info.get())).find("49152 bytes"), std::string::npos)
      << vrx_result_text(info.get());

  const std::vector<uint8_t> huge = LongOptionRom((16u << 20) + 1);
  for (Call call : {Call(&vrx_file_info), Call(&vrx_file_tables), Call(&vrx_file_map)}) {
    const Result r(call(huge.data(), huge.size(), "huge.rom"));
    EXPECT_EQ(vrx_result_status(r.get()), 1);
    EXPECT_EQ(std::string(vrx_result_error(r.get())),
              "cannot read huge.rom: it holds 16777217 bytes, more than the largest expansion "
              "ROM a PCI device can decode (16777216 bytes)\n");
  }
  const VrxFileTime now{2031, 7, 9, 8, 5};
  const Result edit(vrx_file_edit(huge.data(), huge.size(), "huge.rom", "out.rom", "", &now));
  EXPECT_EQ(vrx_result_status(edit.get()), 1);
  EXPECT_EQ(vrx_result_size(edit.get()), 0u);
}

TEST(InspectedSize, AnEditOfALongFileKeepsEveryByteAfterTheFirstImage) {
  const std::vector<uint8_t> file = LongOptionRom(244 * 1024);
  const VrxFileTime now{2031, 7, 9, 8, 5};
  const Result r(vrx_file_edit(file.data(), file.size(), "nic.rom", "out.rom",
                               "--part-number\n113-7A100-555\n", &now));
  ASSERT_EQ(vrx_result_status(r.get()), 0) << vrx_result_error(r.get());
  const std::vector<uint8_t> edited(vrx_result_bytes(r.get()),
                                    vrx_result_bytes(r.get()) + vrx_result_size(r.get()));
  ASSERT_EQ(edited.size(), file.size());
  EXPECT_TRUE(std::equal(edited.begin() + 49152, edited.end(), file.begin() + 49152));
  EXPECT_EQ(std::string(edited.begin() + 0x50, edited.begin() + 0x60), "2031/07/09 08:05");
}

TEST(InspectedSize, ThePageAsksBeforeItReads) {
  struct Case {
    uint64_t size;
    int status;
  } cases[] = {{0, 0}, {244 * 1024, 0}, {16u << 20, 0}, {(16u << 20) + 1, 1}, {uint64_t{5} << 32, 1}};
  for (const Case& c : cases) {
    const Result r(vrx_file_size_check(c.size, "f.rom"));
    EXPECT_EQ(vrx_result_status(r.get()), c.status) << c.size;
    EXPECT_EQ(std::string(vrx_result_error(r.get())).empty(), c.status == 0) << c.size;
  }
}

}  // namespace
