// Files vrxflash writes whose last step fails after every byte was written:
// the library's close of the temporary file, or the sync before it is
// given the target's name (planted through VRX_FAIL_FILE_STEP, which the
// child inherits), with the temporary file unnamed and, where the file
// system is taken to refuse that, named beside the target. Nothing may
// appear under the target's name, no temporary file may stay behind, and a
// flash whose backup could not be finished must not touch the ROM.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "cli_run.h"

namespace vrx::test {
namespace {

class PlantedStep {
 public:
  explicit PlantedStep(const std::string& value) { setenv("VRX_FAIL_FILE_STEP", value.c_str(), 1); }
  ~PlantedStep() { unsetenv("VRX_FAIL_FILE_STEP"); }
};

TEST(UnfinishedFile, LeavesNothingBehind) {
  const std::vector<uint8_t> rom = SampleImage("sample-7a10.rom");
  const std::vector<std::vector<std::string>> runs = {
      {"save", "out.rom"},
      {"edit", "v2.rom", "out.rom", "--part-number", "113-7A100-555"},
      {"flash", "--yes", "--backup", "out.rom", "v2.rom"},
  };
  // The library closes an unnamed file by its /proc path: every file the
  // library writes then fails, a flash's first read of the part included.
  for (const char* step : {"close:out.rom;unnamed:out.rom", "sync:out.rom;unnamed:out.rom",
                           "close:/proc/self/fd/", "sync:out.rom"}) {
    for (const auto& args : runs) {
      SCOPED_TRACE(std::string(step) + " " + args[0]);
      CliBoard board(rom);
      board.WriteFile(board.Path("v2.rom"), SampleImage("sample-7a10-v2.rom"));
      const std::vector<std::string> before = board.Files();
      CliResult r;
      {
        PlantedStep planted(step);
        r = board.Run(args);
      }
      EXPECT_EQ(r.status, 1) << r.out << r.err;
      EXPECT_EQ(board.Files(), before) << r.err;
      EXPECT_EQ(board.Rom(), rom);
    }
  }
}

}  // namespace
}  // namespace vrx::test
