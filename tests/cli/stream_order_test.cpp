// Both streams into one file, as `2>&1 | less` or a log gets them: the lines
// come in the order vrxflash wrote them. The note a board that keeps no
// state adds after a flash must come after the flash's reply, not before it.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "cli_run.h"

namespace vrx::test {
namespace {

TEST(StreamOrder, TheStandardOutputsLinesKeepTheirPlaceAmongTheStandardErrors) {
  CliBoard board(SampleImage("sample-7a10.rom"));
  board.WriteFile(board.Path("v2.rom"), SampleImage("sample-7a10-v2.rom"));
  std::ofstream(board.Path("memory.board"))
      << "vendor_id 0x1E5A\ndevice_id 0x7A10\nrom_type 11\nflash st-m25p10\nclock virtual\n"
         "timing datasheet\nrom rom.bin\npersist 0\n";
  const std::string both = board.Path("both.txt");
  const std::string command = "cd " + ShellQuoted(board.dir()) +
                              " && env -u VRXVBIOS_BACKEND -u VRXVBIOS_SIM -u VRXVBIOS_HOME " +
                              ShellQuoted(VRX_BINARY_DIR "/vrxflash") +
                              " flash --yes --no-backup --sim memory.board v2.rom </dev/null >" +
                              ShellQuoted(both) + " 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::string text = ReadText(both);
  const std::size_t reply = text.find("49152 of 49152 bytes verified.");
  const std::size_t note = text.find("keeps its ROM in memory only");
  ASSERT_NE(reply, std::string::npos) << text;
  ASSERT_NE(note, std::string::npos) << text;
  EXPECT_LT(reply, note) << text;
}

}  // namespace
}  // namespace vrx::test
