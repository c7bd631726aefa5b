// --json on every command and every exit status, and the paths that are no
// plain files: FIFOs, links, devices and directories, as inputs and outputs.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cli_run.h"

namespace vrx::test {
namespace {

namespace fs = std::filesystem;

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// vrxflash that cannot block a test for ever.
std::string Bounded(const CliBoard& board) {
  const std::string path = board.Path("vrxflash-bounded");
  std::ofstream(path) << "#!/bin/sh\nexec timeout 20 " VRX_BINARY_DIR "/vrxflash \"$@\"\n";
  fs::permissions(path, fs::perms::owner_all);
  return path;
}

TEST(VrxflashJson, EveryCommandAndExitStatusPrintsOneDocument) {
  const std::vector<uint8_t> rom = SampleImage("sample-7a10.rom");
  struct Case {
    std::vector<std::string> args;
    bool sim;
    int exit;
    const char* board_lines = "";
  };
  const Case cases[] = {
      {{"info", "v2.rom"}, true, 0},
      {{"info", "missing.rom"}, true, 1},
      {{"info", "fifo"}, true, 1},
      {{"info", "text.rom"}, true, 1},
      {{"info", "a.rom", "b.rom"}, true, 64},
      {{"detect"}, true, 0},
      {{"detect"}, false, 2},
      {{"detect", "--sim", "missing.board"}, false, 2},
      {{"detect", "--bogus"}, true, 64},
      {{"flash", "-y", "--backup", "b1.rom", "v2.rom"}, true, 0},
      {{"flash", "-y", "same.rom"}, true, 3},
      {{"flash", "-y", "other.rom"}, true, 1},
      {{"flash", "-y", "--backup", "b2.rom", "v2.rom"}, true, 4, "protect off"},
      {{"flash", "-y", "--backup", "b3.rom", "v2.rom"}, true, 1, "fault bitflip 0x2000"},
      {{"flash", "-y", "--backup", "existing.rom", "v2.rom"}, true, 1},
      {{"flash", "v2.rom"}, true, 64},
      {{"save", "saved.rom"}, true, 0},
      {{"save", "existing.rom"}, true, 1},
      {{"save", "dir"}, true, 1},
      {{"save", "-"}, true, 64},
      {{"save"}, true, 64},
      {{"edit", "v2.rom", "edited.rom"}, true, 0},
      {{"edit", "v2.rom", "existing.rom"}, true, 1},
      {{"edit", "v2.rom", "e2.rom", "--header-bytes", "1.2.3"}, true, 64},
      {{"edit", "text.rom", "e3.rom"}, true, 1},
      {{"tables", "v2.rom"}, true, 0},
      {{"tables", "missing.rom"}, true, 1},
      {{"verify", "same.rom"}, true, 0},
      {{"verify", "v2.rom"}, true, 1},
      {{"verify", "/dev/zero"}, true, 1},
      {{"list"}, false, 0},
      {{"map", "v2.rom"}, false, 0},
      {{"map", "text.rom"}, false, 1},
      {{"map", "v2.rom", "--svg", "existing.rom"}, false, 1},
      {{"map", "v2.rom", "--svg", "map.svg"}, false, 0},
      {{"raw", "1"}, true, 0},
      {{"raw", "x"}, true, 64},
      {{"help"}, false, 0},
      {{"help", "flash"}, false, 0},
      {{"help", "frob"}, false, 64},
      {{"frob"}, false, 64},
      {{"--version"}, false, 0},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& a : c.args) shown += a + " ";
    SCOPED_TRACE(shown + c.board_lines);
    CliBoard board(rom, c.board_lines);
    board.WriteFile(board.Path("v2.rom"), SampleImage("sample-7a10-v2.rom"));
    board.WriteFile(board.Path("same.rom"), rom);
    board.WriteFile(board.Path("other.rom"), WithDevice(SampleImage("sample-7a10-v2.rom"), 0x7B10));
    board.WriteFile(board.Path("text.rom"), {'h', 'e', 'l', 'l', 'o'});
    board.WriteFile(board.Path("existing.rom"), {1, 2, 3});
    fs::create_directory(board.Path("dir"));
    ASSERT_EQ(mkfifo(board.Path("fifo").c_str(), 0600), 0);
    std::vector<std::string> args = c.args;
    args.insert(args.begin() + 1, "--json");
    const CliResult r = board.Run(args, c.sim, Bounded(board));
    EXPECT_EQ(r.status, c.exit) << r.err;
    Json doc;
    ASSERT_TRUE(ParseJson(r.out, doc)) << r.out;
    ASSERT_EQ(doc.kind, Json::kObject) << r.out;
    ASSERT_EQ(doc.members.count("exit"), 1u) << r.out;
    EXPECT_EQ(doc["exit"].number, c.exit) << r.out;
    // A verify that finds a difference has its answer, not an error.
    if (c.exit != 0 && shown != "verify v2.rom ") {
      ASSERT_EQ(doc.members.count("error"), 1u) << r.out;
      EXPECT_FALSE(doc["error"].text.empty()) << r.out;
    }
    EXPECT_FALSE(Contains(r.out, "progress:")) << r.out;
    EXPECT_EQ(CliBoard::ReadFile(board.Path("existing.rom")), std::vector<uint8_t>({1, 2, 3}));
  }
}

// Long options are the same in any letter case, --json as well: before or
// after the command, on success and on failure.
TEST(VrxflashJson, AnyLetterCaseAsksForJson) {
  CliBoard board(SampleImage("sample-7a10.rom"));
  board.WriteFile(board.Path("v2.rom"), SampleImage("sample-7a10-v2.rom"));
  const std::vector<std::vector<std::string>> runs = {
      {"info", "--JSON", "v2.rom"}, {"--Json", "info", "v2.rom"}, {"info", "--JSON", "missing.rom"}};
  for (const auto& args : runs) {
    SCOPED_TRACE(args[0] + " " + args[1]);
    const CliResult r = board.Run(args, false);
    Json doc;
    ASSERT_TRUE(ParseJson(r.out, doc)) << r.out;
    EXPECT_EQ(doc.kind, Json::kObject) << r.out;
  }
}

TEST(VrxflashJson, DetectLeavesOutTheArraysItDoesNotFill) {
  CliBoard board(SampleImage("sample-7a10.rom"));
  const CliResult r = board.Run({"detect", "--json"});
  ASSERT_EQ(r.status, 0) << r.err;
  Json doc;
  ASSERT_TRUE(ParseJson(r.out, doc)) << r.out;
  for (const char* zeros : {"init_complete_masks", "table_values_lo", "hardware_values"})
    EXPECT_EQ(doc.members.count(zeros), 0u) << zeros;
  EXPECT_EQ(doc["rom_info"]["part_number"].text, "113-7A100-101");
  EXPECT_EQ(doc["rom_info"]["header_bytes"].items.size(), 4u);
}

// --- outputs ------------------------------------------------------------------------

TEST(VrxflashOutput, NothingButARegularFileIsReplacedAndThatOnlyWithForce) {
  const std::vector<uint8_t> rom = SampleImage("sample-7a10.rom");
  CliBoard board(rom);
  board.WriteFile(board.Path("v2.rom"), SampleImage("sample-7a10-v2.rom"));
  ASSERT_EQ(board.Run({"save", "first.rom"}).status, 0);
  const std::vector<uint8_t> first = CliBoard::ReadFile(board.Path("first.rom"));
  ASSERT_EQ(first.size(), 0x20000u);

  // A second save, an edit and a map onto an existing file are refused.
  board.WriteFile(board.Path("rom.bin"), SampleImage("sample-7a10-v2.rom"));
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"save", "first.rom"},
        std::vector<std::string>{"edit", "v2.rom", "first.rom"},
        std::vector<std::string>{"map", "v2.rom", "--svg", "first.rom"}}) {
    const CliResult r = board.Run(args);
    EXPECT_EQ(r.status, 1) << args[0] << r.err;
    EXPECT_TRUE(Contains(r.err, "first.rom already exists; it is not replaced (--force replaces it)"))
        << r.err;
    EXPECT_EQ(CliBoard::ReadFile(board.Path("first.rom")), first) << args[0];
  }
  const CliResult forced = board.Run({"save", "--force", "first.rom"});
  EXPECT_EQ(forced.status, 0) << forced.err;
  EXPECT_NE(CliBoard::ReadFile(board.Path("first.rom")), first);

  // Directories, devices, FIFOs and links are never replaced, --force or not.
  fs::create_directory(board.Path("dir"));
  ASSERT_EQ(mkfifo(board.Path("fifo").c_str(), 0600), 0);
  board.WriteFile(board.Path("target.rom"), {7, 7});
  fs::create_symlink("target.rom", board.Path("link.rom"));
  board.WriteFile(board.Path("old.rom"), rom);
  struct Case {
    const char* path;
    const char* says;
  };
  for (const Case& c : {Case{"dir", "cannot write dir: it is a directory"},
                        Case{"/dev/null", "cannot write /dev/null: it is not a regular file"},
                        Case{"fifo", "cannot write fifo: it is not a regular file"},
                        Case{"link.rom", "link.rom is a symbolic link; vrxflash does not write "
                                         "through one"}}) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"save", "--force", c.path},
          std::vector<std::string>{"edit", "--force", "v2.rom", c.path},
          std::vector<std::string>{"map", "--force", "v2.rom", "--svg", c.path},
          std::vector<std::string>{"flash", "-y", "--backup", c.path, "old.rom"}}) {
      // A file longer than the part is inspected (large_file_test.cpp): only
      // the commands that put it on the part or compare it with it refuse it.
      if (c.path == std::string("long.rom") && args[0] != "verify" && args[0] != "flash") continue;
      SCOPED_TRACE(args[0] + " " + c.path);
      const CliResult r = board.Run(args, true, Bounded(board));
      EXPECT_EQ(r.status, 1) << r.err;
      EXPECT_TRUE(Contains(r.err, c.says)) << r.err;
    }
  }
  struct stat null_info {};
  ASSERT_EQ(stat("/dev/null", &null_info), 0);
  EXPECT_TRUE(S_ISCHR(null_info.st_mode));
  EXPECT_TRUE(fs::is_fifo(board.Path("fifo")));
  EXPECT_TRUE(fs::is_symlink(board.Path("link.rom")));
  EXPECT_EQ(CliBoard::ReadFile(board.Path("target.rom")), std::vector<uint8_t>({7, 7}));
  EXPECT_EQ(CliBoard::ReadFile(board.Path("rom.bin")), SampleImage("sample-7a10-v2.rom"));
  for (const std::string& f : board.Files()) EXPECT_FALSE(Contains(f, ".part-")) << f;
}

TEST(VrxflashOutput, DashIsTheStandardOutput) {
  const std::vector<uint8_t> rom = SampleImage("sample-7a10.rom");
  CliBoard board(rom);
  board.WriteFile(board.Path("v2.rom"), SampleImage("sample-7a10-v2.rom"));
  std::vector<uint8_t> whole = rom;
  whole.resize(0x20000, 0xFF);

  const CliResult save = board.Run({"save", "-"});
  EXPECT_EQ(save.status, 0) << save.err;
  EXPECT_EQ(std::vector<uint8_t>(save.out.begin(), save.out.end()), whole);
  EXPECT_TRUE(Contains(save.err, "Whole flash part saved: 131072 bytes.")) << save.err;

  const CliResult edit = board.Run({"edit", "v2.rom", "-", "--part-number", "113-7A100-555"});
  EXPECT_EQ(edit.status, 0) << edit.err;
  EXPECT_EQ(edit.out.size(), 49152u);
  EXPECT_TRUE(Contains(edit.out, "113-7A100-555"));
  EXPECT_TRUE(Contains(edit.err, "The edited image is saved")) << edit.err;

  const CliResult map = board.Run({"map", "v2.rom", "--svg", "-"}, false);
  EXPECT_EQ(map.status, 0) << map.err;
  EXPECT_TRUE(map.out.starts_with("<?xml")) << map.out.substr(0, 80);
  EXPECT_FALSE(fs::exists(board.Path("-")));

  const CliResult backup = board.Run({"flash", "-y", "--backup", "-", "v2.rom"});
  EXPECT_EQ(backup.status, 64) << backup.err;
  EXPECT_EQ(board.Rom(), rom);
}

// --- inputs -------------------------------------------------------------------------

TEST(VrxflashInput, InputsThatAreNoRegularFilesOrTooLongAreRefusedAtOnce) {
  const std::vector<uint8_t> rom = SampleImage("sample-7a10.rom");
  CliBoard board(rom);
  ASSERT_EQ(mkfifo(board.Path("fifo").c_str(), 0600), 0);
  fs::create_symlink("fifo", board.Path("link-to-fifo"));
  std::vector<uint8_t> long_file = SampleImage("sample-7a10-v2.rom");
  long_file.resize(0x20001, 0xFF);
  board.WriteFile(board.Path("long.rom"), long_file);
  // A link to a regular file is followed.
  board.WriteFile(board.Path("v2.rom"), SampleImage("sample-7a10-v2.rom"));
  fs::create_symlink("v2.rom", board.Path("link-to-v2.rom"));

  struct Case {
    const char* path;
    const char* says;
  };
  for (const Case& c : {Case{"fifo", "cannot read fifo: it is not a regular file"},
                        Case{"link-to-fifo", "cannot read link-to-fifo: it is not a regular file"},
                        Case{"/dev/zero", "cannot read /dev/zero: it is not a regular file"},
                        Case{"long.rom", "cannot read long.rom: it holds 131073 bytes, more than "
                                         "the largest flash part (131072 bytes)"}}) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"info", c.path}, std::vector<std::string>{"tables", c.path},
          std::vector<std::string>{"verify", c.path}, std::vector<std::string>{"map", c.path},
          std::vector<std::string>{"flash", "-y", c.path},
          std::vector<std::string>{"edit", c.path, "out.rom"}}) {
      // A file longer than the part is inspected (large_file_test.cpp): only
      // the commands that put it on the part or compare it with it refuse it.
      if (c.path == std::string("long.rom") && args[0] != "verify" && args[0] != "flash") continue;
      SCOPED_TRACE(args[0] + " " + c.path);
      const CliResult r = board.Run(args, true, Bounded(board));
      EXPECT_EQ(r.status, 1) << r.err;
      EXPECT_TRUE(Contains(r.err, c.says)) << r.err;
      EXPECT_EQ(r.out, "");
    }
  }
  for (const char* sim : {"fifo", "link-to-fifo", "/dev/zero"}) {
    const CliResult r = board.Run({"detect", "--sim", sim}, false, Bounded(board));
    EXPECT_EQ(r.status, 2) << sim;
    EXPECT_TRUE(Contains(r.err, "it is not a regular file")) << r.err;
  }
  EXPECT_EQ(board.Run({"info", "link-to-v2.rom"}).status, 0);
  EXPECT_EQ(board.Rom(), rom);
  EXPECT_FALSE(fs::exists(board.Path("out.rom")));
}

}  // namespace
}  // namespace vrx::test
