// A save onto an existing file longer than what is saved leaves exactly the
// saved bytes: vrxflash's own save (a new file renamed over the old one) and
// the library's operation 3 writing the named file itself (raw 3).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli_run.h"

namespace vrx::test {
namespace {

constexpr std::size_t kPartSize = 0x20000;

TEST(SaveOverALongerFile, LeavesExactlyTheSavedBytes) {
  const std::vector<uint8_t> image = SampleImage("sample-7a10.rom");
  std::vector<uint8_t> part = image;
  part.resize(kPartSize, 0xFF);  // the board's part: the image, then erased
  // Longer than the part, and no byte of it one a save would write at its end.
  const std::vector<uint8_t> longer(kPartSize + 4096, 0xA5);
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const std::vector<uint8_t>& saved;
  };
  const Case cases[] = {
      {"save --force", {"save", "--force", "out.rom"}, part},
      {"save --image --force", {"save", "--image", "--force", "out.rom"}, image},
      {"raw 3, the whole part", {"raw", "--image", "out.rom", "--source", "0x5750", "3"}, part},
      {"raw 3, the image", {"raw", "--image", "out.rom", "--source", "1", "3"}, image},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CliBoard board(image);
    board.WriteFile(board.Path("out.rom"), longer);
    const CliResult r = board.Run(c.args);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(CliBoard::ReadFile(board.Path("out.rom")), c.saved);
  }
}

}  // namespace
}  // namespace vrx::test
