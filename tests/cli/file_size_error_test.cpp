// A file whose size cannot be asked after it was read or written (planted
// through VRX_FAIL_FILE_STEP, which the child inherits): flash, its backup
// and restore name the system's reason and write nothing, rather than
// judging the file by a size it does not have.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "cli_run.h"

namespace vrx::test {
namespace {

TEST(FileSizeError, FlashAndRestoreNameTheReason) {
  struct Case {
    std::vector<std::string> args;
    std::string file;
    std::vector<uint8_t> bytes;
  };
  const std::vector<uint8_t> rom = SampleImage("sample-7a10.rom");
  const std::vector<Case> cases = {
      {{"flash", "--yes", "--no-backup", "v2.rom"}, "v2.rom", SampleImage("sample-7a10-v2.rom")},
      {{"restore", "--yes", "whole.rom"}, "whole.rom", std::vector<uint8_t>(128 * 1024, 0x5A)},
      // The backup the library has just written.
      {{"flash", "--yes", "--backup", "backup.rom", "v2.rom"}, "backup.rom", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    CliBoard board(rom);
    board.WriteFile(board.Path("v2.rom"), SampleImage("sample-7a10-v2.rom"));
    if (!c.bytes.empty()) board.WriteFile(board.Path(c.file), c.bytes);
    const std::vector<uint8_t> before = board.Rom();
    setenv("VRX_FAIL_FILE_STEP", ("size:" + c.file).c_str(), 1);
    const CliResult r = board.Run(c.args);
    unsetenv("VRX_FAIL_FILE_STEP");
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.err.find(c.file), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Input/output error"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(" 0 bytes"), std::string::npos) << r.err;
    EXPECT_TRUE(r.err.find("nothing was written") != std::string::npos ||
                r.err.find("not flashing") != std::string::npos)
        << r.err;
    EXPECT_EQ(board.Rom(), before);
  }
}

}  // namespace
}  // namespace vrx::test
