// "Saved" is said only of a file that is there. The library says it saved
// the file it was handed, which is vrxflash's temporary file, before the
// end of its call; a refusal after that fails the call, and vrxflash then
// keeps no file. Refused at every request in turn, save, verify and a
// flash's backup must never relay the library's claim, in text or JSON, nor
// name a temporary file of vrxflash's own.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli_run.h"

namespace vrx::test {
namespace {

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// A claim that a file was saved, in vrxflash's words or the library's.
bool ClaimsASave(const std::string& text) {
  return Contains(text, "is saved to") || Contains(text, "saved to file") ||
         Contains(text, "part saved");
}

bool NamesATemporaryFile(const std::string& text) {
  return Contains(text, ".part-") || Contains(text, "/proc/self/fd/") ||
         Contains(text, "vrxflash-part-");
}

const std::vector<std::string> kBoardOnly = {"board.board", "rom.bin"};

// Requests to refuse, from the first: a save makes a few dozen.
constexpr int kRequestsAtMost = 80;

TEST(SavedClaims, ASaveRefusedAtAnyRequestSaysNothingSaved) {
  const std::vector<uint8_t> rom = SampleImage("sample-7a10.rom");
  for (bool json : {false, true}) {
    bool finished = false;
    for (int after = 1; after < kRequestsAtMost && !finished; ++after) {
      SCOPED_TRACE((json ? "--json, " : "text, ") + std::to_string(after) + " requests answered");
      CliBoard board(rom, "fault driver-fail-after " + std::to_string(after));
      std::vector<std::string> args = {"save", "w.rom"};
      if (json) args.push_back("--json");
      const CliResult r = board.Run(args);
      finished = r.status == 0;
      if (finished) {
        EXPECT_EQ(SortedFiles(board), std::vector<std::string>({"board.board", "rom.bin", "w.rom"}));
        continue;
      }
      EXPECT_EQ(SortedFiles(board), kBoardOnly) << r.out << r.err;
      EXPECT_FALSE(ClaimsASave(r.out + r.err)) << r.out << r.err;
      EXPECT_FALSE(NamesATemporaryFile(r.out + r.err)) << r.out << r.err;
      if (!json) continue;
      Json doc;
      ASSERT_TRUE(ParseJson(r.out, doc)) << r.out;
      EXPECT_EQ(doc["file_path"].text, "") << r.out;
    }
    EXPECT_TRUE(finished) << "no save succeeded within " << kRequestsAtMost << " requests";
  }
}

TEST(SavedClaims, AVerifyRefusedAtAnyRequestNamesNoSavedFile) {
  const std::vector<uint8_t> rom = SampleImage("sample-7a10.rom");
  for (bool json : {false, true}) {
    bool finished = false;
    for (int after = 1; after < kRequestsAtMost && !finished; ++after) {
      SCOPED_TRACE((json ? "--json, " : "text, ") + std::to_string(after) + " requests answered");
      CliBoard board(rom, "fault driver-fail-after " + std::to_string(after));
      board.WriteFile(board.Path("image.rom"), rom);
      std::vector<std::string> args = {"verify", "image.rom"};
      if (json) args.push_back("--json");
      const CliResult r = board.Run(args);
      finished = r.status == 0;
      EXPECT_FALSE(ClaimsASave(r.out + r.err)) << r.out << r.err;
      EXPECT_FALSE(NamesATemporaryFile(r.out + r.err)) << r.out << r.err;
    }
    EXPECT_TRUE(finished) << "no verify succeeded within " << kRequestsAtMost << " requests";
  }
}

// One configuration request refused at a time, through the reads a flash
// makes before it programs: the backup's call among them. A flash whose
// backup was not kept says it was saved nowhere.
TEST(SavedClaims, AFlashWhoseBackupFailedAtAnyRequestSaysItWasNotSaved) {
  const std::vector<uint8_t> rom = SampleImage("sample-7a10.rom");
  bool backed_up = false;
  for (int nth = 1; nth < kRequestsAtMost && !backed_up; ++nth) {
    SCOPED_TRACE("configuration request " + std::to_string(nth) + " refused");
    CliBoard board(rom, "fault refuse-request 0x9c406510 " + std::to_string(nth));
    board.WriteFile(board.Path("v2.rom"), SampleImage("sample-7a10-v2.rom"));
    const CliResult r = board.Run({"flash", "--yes", "--backup", "b.rom", "v2.rom"});
    backed_up = std::filesystem::exists(board.Path("b.rom"));
    if (backed_up) continue;
    EXPECT_NE(r.status, 0) << r.out << r.err;
    EXPECT_FALSE(ClaimsASave(r.out + r.err)) << r.out << r.err;
    EXPECT_FALSE(NamesATemporaryFile(r.out + r.err)) << r.out << r.err;
    EXPECT_EQ(board.Rom(), rom);
  }
  EXPECT_TRUE(backed_up) << "no backup was kept within " << kRequestsAtMost << " refusals";
}

}  // namespace
}  // namespace vrx::test
