// What vrxflash says after programming follows what the library's flash
// operation reported and what the ROM holds: every line the operation can
// end with, run through the built vrxflash. A preloaded shim replaces the
// library's verdict; the part is programmed for real, or (for refusals)
// left untouched, so that a read-back finds what the verdict implies.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cli_run.h"

namespace vrx::test {
namespace {

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// vrxflash with the library's flash verdict replaced by `text` and `status`.
std::string Wrapper(const CliBoard& board, const std::string& text, int status, bool program) {
  return FlashReplyWrapper(board, "VRX_SHIM_FLASH_TEXT=" + ShellQuoted(text) +
                                      " VRX_SHIM_FLASH_STATUS=" + std::to_string(status) +
                                      (program ? "" : " VRX_SHIM_SKIP_FLASH=1"));
}

enum Outcome { kWritten, kUnprotected, kFailed, kNothing, kHeld, kNewButFailed };

struct Case {
  const char* text;
  int status;    // the library's
  bool program;  // the part is really programmed (else it keeps the old ROM)
  Outcome outcome;
  int exit;
  const char* board_lines = "";
  bool by_read_back = false;  // only the ROM read back tells
};

const char* const kRefusedBefore =
    "The access driver refused requests before the ROM was written: what was read through it "
    "cannot be trusted.\nNothing was written.";
const char* const kRefusedDuring =
    "Write Error: the access driver refused requests while the ROM was being programmed.\n"
    "The part may hold a partly written image: program it again before the board is restarted.";
const char* const kRefusedAfter =
    "The access driver refused requests while the written ROM was being checked: no result of "
    "the checks can be trusted, and the part may not hold the new image; program it again "
    "before the board is restarted.";
const char* const kVerified =
    "49152 of 49152 bytes written.\n16 bytes after the image written from the file and "
    "verified.\nFlash ROM is locked.\nFlash ROM checksum OK.\n49152 of 49152 bytes verified.";

const Case kCases[] = {
    // Refusals before the part is touched.
    {"No ASIC entry in \"VRXVBIOS.CFG\" matches this adapter.", 1, false, kNothing, 1},
    {"\"v2.rom\" File open error.", 1, false, kNothing, 1},
    {"File read error.", 1, false, kNothing, 1},
    {"Zero byte read.", 1, false, kNothing, 1},
    {"Memory allocation error.", 1, false, kNothing, 1},
    {"\"v2.rom\" ends after 20000 bytes, before the end of its image (49152 bytes): the file is "
     "cut short and is not a whole image.\nNothing was written.", 1, false, kNothing, 1},
    {"\"v2.rom\" \nASIC DeviceID does not match with ImageFile's DeviceID!\nInvalid BIOS image, "
     "can't flash ROM!", 1, false, kNothing, 1},
    {"55AA not found in rom file.\n", 1, false, kNothing, 1},
    {"Length in ROM header = 0 in rom file.\n", 1, false, kNothing, 1},
    {"Rom file data checksum error.\n", 1, false, kNothing, 1},
    {"Flash not detected.", 1, false, kNothing, 1},
    {"Rom mapping error.", 1, false, kNothing, 1},
    {"SetupAccess() fail.", 1, false, kNothing, 1},
    {"Flash type unknown.", 1, false, kNothing, 1},
    {"File too large.", 1, false, kNothing, 1},
    {"Serial flash not detected.", 1, false, kNothing, 1},
    {kRefusedBefore, 1, false, kNothing, 1},
    {"FW is enabled, please close all applications and reboot system\n", 2, false, kNothing, 2},
    {"Error in opening configuration file \"VRXVBIOS.CFG\".\n", 2, false, kNothing, 2},
    {"Flash type = ST M25P10\nRom already programmed.\nCan't re-program ROM with same image.", 1,
     false, kHeld, 3},
    // Programming and its checks failed: the library's word stands.
    {"Verify Error: 49000 of 49152 bytes verified.", 1, true, kFailed, 1},
    {"49152 of 49152 bytes written.\nFlash ROM is locked.\nVerify Error: 49000 of 49152 bytes "
     "verified.", 1, true, kFailed, 1},
    {"Verify Error: 200 of 272 bytes after the image kept.", 1, true, kFailed, 1},
    {"Verify Error: 10 of 16 bytes after the image written from the file verified.", 1, true,
     kFailed, 1},
    {"Write Error 12: 100 of 49152 bytes written.", 1, true, kFailed, 1},
    {kRefusedDuring, 1, true, kFailed, 1},
    {"The part may hold a partly written image: program it again before the board is restarted.",
     1, true, kFailed, 1},
    {kRefusedAfter, 1, true, kFailed, 1},
    {"Error: write error at 49408", 1, true, kFailed, 1},
    {"Error: write error at 49408", 1, false, kFailed, 1},
    {"Flash ROM checksum error.", 1, true, kFailed, 1},
    {"Flash ROM is unlocked.\nROM contents not restored: flash part 1234 unknown", 1, true,
     kFailed, 1},
    // Success.
    {kVerified, 0, true, kWritten, 0},
    // The protection test found the part writable: the ROM is read back.
    {"Flash ROM is unlocked.", 1, true, kUnprotected, 4},
    {"Flash ROM is unlocked.", 1, false, kNothing, 1, "", true},
    {"CheckLock Error: Serial Flash ROM is not locked.\n", 1, true, kUnprotected, 4},
    {"CheckLock Error: write is not disabled.\n", 1, true, kUnprotected, 4},
    {"CheckLock: write is not disabled.\ntimeout : not idle after write disable", 1, true,
     kUnprotected, 4},
    {"Flash ROM is unlocked.", 1, true, kFailed, 1, "fault bitflip 0x2000"},
    // The library's own read-back after a failed step.
    {"Error: timeout : not idle after write disable\nThe part holds the new image, verified.", 1,
     true, kNewButFailed, 1},
    {"Flash ROM is unlocked.\nThe part holds the new image, verified.", 1, true, kUnprotected, 4},
    {"Verify Error: 0 of 49152 bytes verified.\nThe part still holds its old contents, verified.",
     1, false, kNothing, 1},
    {"Write Error 12: 5 of 49152 bytes written.\nThe part holds neither the new image nor its old "
     "contents (the first 5 of 131072 bytes read back as the new ones): program it again before "
     "the board is restarted.", 1, true, kFailed, 1},
    // Lines that leave it open: the ROM read back decides.
    {"Error in accessing ROM.", 1, true, kNewButFailed, 1},
    {"Error in accessing ROM.", 1, false, kNothing, 1, "", true},
    {"Error in accessing ROM.", 1, true, kFailed, 1, "fault bitflip 0x2000"},
    {"CheckLock timeout : poll asic idle after rom write\n", 1, true, kNewButFailed, 1},
    {"Cannot write to FW registry key\n", 2, true, kNewButFailed, 2},
    {"Cannot write to FW registry key\n", 2, false, kNothing, 2, "", true},
    {"Error in accessing ROM.\nA text no table knows.", 1, false, kNothing, 1, "", true},
    // Every check passed, but the call failed after them (a refused request
    // at its end): the success lines are not taken on their word.
    {"49152 of 49152 bytes written.\nFlash ROM is locked.\n49152 of 49152 bytes verified.\n"
     "The access driver refused 1 requests of this call, the first of them request 900 (code "
     "0x9C402408, word 0x00000000): no reading taken through it can be trusted.",
     1, false, kNothing, 1, "", true},
    // A refusal outweighs every other reading: an unknown part or a ROM
    // found to hold the image may be the driver's zeros. The read-back tells.
    {"Flash type unknown.\nThe access driver refused 1 requests of this call, the first of them "
     "request 12 (code 0x9C40648C, word 0x000000E4): no reading taken through it can be trusted.",
     1, true, kNewButFailed, 1},
    {"Flash type = ST M25P10\nRom already programmed.\nCan't re-program ROM with same image.\n"
     "The access driver refused 1 requests of this call, the first of them request 12 (code "
     "0x9C40648C, word 0x000000E4): no reading taken through it can be trusted.",
     1, false, kNothing, 1, "", true},
    // The restore's own lines.
    {"Flash type = ST M25P10\n131072 of 131072 bytes written.\nVerify Error: 4 of 131072 bytes "
     "verified.\nThe part may hold a partly written copy: restore it again before the board is "
     "restarted.", 1, true, kFailed, 1},

    {"A text no table knows.", 0, true, kWritten, 0},
    {"A text no table knows.", 1, true, kNewButFailed, 1},
};

TEST(VrxflashOutcome, EveryLineOfTheFlashOperationGetsTheAdviceThatFits) {
  const std::vector<uint8_t> rom = SampleImage("sample-7a10.rom");
  const std::vector<uint8_t> image = SampleImage("sample-7a10-v2.rom");
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.text) + (c.program ? " (programmed)" : " (not programmed)") +
                 " " + c.board_lines);
    CliBoard board(rom, c.board_lines);
    board.WriteFile(board.Path("v2.rom"), image);
    const std::string program = Wrapper(board, c.text, c.status, c.program);
    const CliResult r = board.Run({"flash", "--yes", "--backup", "b.rom", "v2.rom"}, true, program);
    EXPECT_EQ(r.status, c.exit) << r.err;
    const std::string restore =
        "vrxflash: to restore them, run: vrxflash restore --yes --sim " + board.board() +
        " b.rom";
    EXPECT_EQ(Contains(r.err, restore), c.outcome == kFailed) << r.err;
    EXPECT_EQ(Contains(r.err, "vrxflash: nothing was written"), c.outcome == kNothing) << r.err;
    EXPECT_EQ(Contains(r.err, "the ROM already holds this image; nothing was written"),
              c.outcome == kHeld)
        << r.err;
    EXPECT_EQ(Contains(r.err, "written and verified, but the flash part is not write-protected"),
              c.outcome == kUnprotected)
        << r.err;
    EXPECT_EQ(Contains(r.err, "the ROM holds the new image (read back whole), but the flash "
                              "reported a failure"),
              c.outcome == kNewButFailed)
        << r.err;
    // A backup, once announced, is kept whatever the outcome; where nothing
    // was written the advice names it again.
    const bool nothing = c.outcome == kNothing || c.outcome == kHeld;
    EXPECT_TRUE(std::filesystem::exists(board.Path("b.rom")));
    EXPECT_EQ(Contains(r.err, "the ROM reads back as it was; its contents stay saved in b.rom"),
              nothing && c.by_read_back)
        << r.err;
    EXPECT_EQ(Contains(r.err, "vrxflash: the ROM is as it was; its contents stay saved in b.rom"),
              nothing && !c.by_read_back)
        << r.err;
    if (!nothing || c.by_read_back) continue;
    EXPECT_EQ(board.Rom(), rom);
    // Without a backup to compare with, the library's text alone must say
    // that nothing was written.
    const CliResult bare = board.Run({"flash", "--yes", "--no-backup", "v2.rom"}, true, program);
    EXPECT_EQ(bare.status, c.exit) << bare.err;
    EXPECT_TRUE(Contains(bare.err, "nothing was written")) << bare.err;
    EXPECT_FALSE(Contains(bare.err, "partly written")) << bare.err;
  }
}

// raw 2 follows the same table: a refusal before the part is touched gives
// no restore advice, and --json carries the outcome.
TEST(VrxflashOutcome, RawFlashAndJsonFollowTheSameTable) {
  const std::vector<uint8_t> rom = SampleImage("sample-7a10.rom");
  CliBoard board(rom);
  board.WriteFile(board.Path("v2.rom"), SampleImage("sample-7a10-v2.rom"));
  const std::string refused = Wrapper(board, "File too large.", 1, false);
  const CliResult raw = board.Run({"raw", "2", "--yes", "--backup", "b.rom", "--image", "v2.rom"},
                                  true, refused);
  EXPECT_EQ(raw.status, 1) << raw.err;
  EXPECT_TRUE(Contains(raw.err, "vrxflash: nothing was written")) << raw.err;
  EXPECT_FALSE(Contains(raw.err, "restore")) << raw.err;
  EXPECT_TRUE(Contains(raw.err, "its contents stay saved in b.rom")) << raw.err;
  EXPECT_TRUE(std::filesystem::exists(board.Path("b.rom")));

  struct JsonCase {
    const char* text;
    bool program;
    int exit;
    const char* outcome;
    bool backup;
  };
  for (const JsonCase& c : {JsonCase{"File too large.", false, 1, "nothing written", true},
                            JsonCase{"Flash ROM is unlocked.", true, 4, "not write-protected", true},
                            JsonCase{"Error: write error at 49408", true, 1, "write failed", true}}) {
    SCOPED_TRACE(c.text);
    CliBoard each(rom);
    each.WriteFile(each.Path("v2.rom"), SampleImage("sample-7a10-v2.rom"));
    const std::string program = Wrapper(each, c.text, 1, c.program);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"flash", "--json", "-y", "--backup", "b.rom", "v2.rom"},
          std::vector<std::string>{"raw", "2", "--json", "-y", "--backup", "b.rom", "--source",
                                   "1", "--image", "v2.rom"}}) {
      std::filesystem::remove(each.Path("b.rom"));
      each.WriteFile(each.Path("rom.bin"), rom);
      const CliResult r = each.Run(args, true, program);
      EXPECT_EQ(r.status, c.exit) << r.err;
      Json doc;
      ASSERT_TRUE(ParseJson(r.out, doc)) << r.out;
      EXPECT_EQ(doc["exit"].number, c.exit);
      EXPECT_EQ(doc["outcome"].text, c.outcome);
      EXPECT_EQ(doc["error"].text, c.text);
      EXPECT_EQ(doc.members.count("backup_path") == 1, c.backup) << r.out;
    }
  }
}

}  // namespace
}  // namespace vrx::test
