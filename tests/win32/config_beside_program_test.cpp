// VRXVBIOS.CFG is looked for beside the running program, under the
// directory Windows gives for it, and read as a Windows text file.
#include <gtest/gtest.h>

#include <string>

#include "core/context.h"
#include "entry/diag_call.h"
#include "support/sim_fixture.h"
#include "win32/system_board.h"
#include "win32/watched_platform.h"
#include "win32/win32_helpers.h"

namespace vrx {
namespace {

std::string ConfigBesideProgram() { return test::ProgramDirectory() + "\\VRXVBIOS.CFG"; }

struct ConfigRun {
  int16_t status;
  std::string message;
  std::vector<std::string> opened;
};

ConfigRun RunDetect() {
  test::SystemBoard board(test::SerialBoard("nt", 0), false);
  if (!board.ok()) return {-1, board.error(), {}};
  test::WatchedPlatform platform(board.simulated());
  Context ctx(platform);
  auto request = test::NewRequest(VRX_OP_DETECT);
  auto reply = test::NewReply();
  const int16_t status = RunDiag(ctx, nullptr, request.get(), reply.get());
  return {status, reply->message, platform.opened_files};
}

TEST(ConfigBesideProgram, AMissingFileIsLookedForWithABackslashPath) {
  std::remove(ConfigBesideProgram().c_str());
  const ConfigRun run = RunDetect();
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.message, "Error in opening configuration file \"VRXVBIOS.CFG\".\n");
  ASSERT_FALSE(run.opened.empty());
  EXPECT_EQ(run.opened.front(), ConfigBesideProgram());
}

// Lines end in CR LF, as an editor on Windows saves them: the ASIC line
// still counts, so the call gets as far as the missing flash-part table.
TEST(ConfigBesideProgram, AFileWithWindowsLineEndsIsRead) {
  test::ScopedFile config(ConfigBesideProgram(),
                          "; sample adapters\r\nasic 7A10 FFF0 Sample FFFF 0 0\r\n"
                          "asic_sf 7A10 FFF0 Sample-SF FFFF 0 0\r\n");
  const ConfigRun run = RunDetect();
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.message, "No ROM is defined in \"VRXVBIOS.CFG\".\n");
  ASSERT_FALSE(run.opened.empty());
  EXPECT_EQ(run.opened.front(), config.path());
}

}  // namespace
}  // namespace vrx
