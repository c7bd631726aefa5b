// Recordings taken inside a guest running a real Linux kernel, on QEMU's
// emulated display device with the sample image as its option ROM (made by
// tests/linux-vm/record.sh): replayed here, each command says what it said
// there, word for word, with the same exit status and the same files.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "replay_run.h"

namespace vrx::test {
namespace {

const std::string kGuest = VRX_SOURCE_DIR "/tests/replay/data/guest/";

std::string Text(const std::string& path) {
  const std::vector<uint8_t> bytes = ReadBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

struct GuestCase {
  const char* name;
  std::vector<std::string> args;  // as guest_record.sh gave them, in /tmp beside image.rom
};

const GuestCase kCases[] = {
    {"detect", {"detect"}},
    {"save", {"save", "saved.rom"}},
    {"verify", {"verify", "image.rom"}},
    {"info", {"info", "image.rom"}},
};

void PrintTo(const GuestCase& c, std::ostream* os) { *os << c.name; }

class GuestReplay : public ::testing::TestWithParam<GuestCase> {};

TEST_P(GuestReplay, SaysWhatTheGuestSaid) {
  const GuestCase& c = GetParam();
  WorkDir here;
  const std::vector<uint8_t> image = ReadBytes(VRX_SOURCE_DIR "/data/images/sample-7a10.rom");
  WriteBytes(here.Path("image.rom"), image);
  std::vector<std::string> args = {"-q", "--sim", kGuest + c.name + ".rec"};
  args.insert(args.end(), c.args.begin(), c.args.end());

  const RunResult r = here.Vrxflash(args);
  EXPECT_EQ(std::to_string(r.status) + "\n", Text(kGuest + c.name + ".status"));
  EXPECT_EQ(r.out, Text(kGuest + c.name + ".out"));
  EXPECT_EQ(r.err, Text(kGuest + c.name + ".err"));
  // A save writes the part's bytes; the guest's part holds the image QEMU
  // was given as the device's option ROM.
  const auto files = here.Files();
  if (files.count("saved.rom") != 0) {
    const std::vector<uint8_t>& saved = files.at("saved.rom");
    ASSERT_GE(saved.size(), image.size());
    EXPECT_TRUE(std::equal(image.begin(), image.end(), saved.begin()));
  }
  EXPECT_EQ(files.at("image.rom"), image);
}

INSTANTIATE_TEST_SUITE_P(Commands, GuestReplay, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(GuestRecording, VerifyFoundTheOptionRomHoldingTheSampleImage) {
  // What makes these recordings an oracle: the real kernel mapped the ROM
  // QEMU was given, and the recorded reads hold it.
  // QEMU fills the 128 KiB ROM BAR past its romfile with zeros.
  EXPECT_EQ(Text(kGuest + "verify.out"),
            "The ROM holds image.rom: 49152 of 49152 bytes match.\n"
            "Past it the flash part holds more: bytes that are not erased from offset 0x0C000 "
            "to 0x1FFFF.\n");
  EXPECT_EQ(Text(kGuest + "info.status"), "0\n");
  EXPECT_EQ(Text(kGuest + "info.out").rfind("The ROM holds this image.\n", 0), 0u);
}

}  // namespace
}  // namespace vrx::test
