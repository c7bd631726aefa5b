// Files vrxflash cannot write, and outputs that are inputs. A file that
// cannot be written is named with the system's reason, whoever made the
// failing write (the library for save, edit and backups, vrxflash for SVG
// maps); a backup that cannot be written is answered with another place
// for it. No output ever replaces a file the same command reads, by
// whichever name it is given.
#include <gtest/gtest.h>
#include <sys/mount.h>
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

// The commands that write a file, each into DIR, with what it must say of
// its file.
struct Writer {
  std::vector<std::string> args;
  std::string file;
};
std::vector<Writer> Writers(const std::string& dir) {
  return {
      {{"save", dir + "/copy.rom"}, dir + "/copy.rom"},
      {{"edit", "v2.rom", dir + "/edited.rom", "--part-number", "113-7A100-555"},
       dir + "/edited.rom"},
      {{"map", "v2.rom", "--svg", dir + "/map.svg"}, dir + "/map.svg"},
      {{"flash", "--yes", "--backup", dir + "/b.rom", "v2.rom"}, dir + "/b.rom"},
      {{"detect", "--backup", dir + "/d.rom"}, dir + "/d.rom"},
  };
}

// Runs every writer into `dir`, where no write can complete, and checks
// that each names its file and `reason`, leaves nothing there and the part
// as it was; a backup's refusal gives another path first and --no-backup
// last.
// `everywhere`: no file can be written anywhere, so a flash already fails at
// the read of the part it makes, through a file of its own, before its
// question; it names that file and the reason.
void ExpectReasons(const CliBoard& board, const std::string& dir, const std::string& reason,
                   const std::string& program = VRX_BINARY_DIR "/vrxflash",
                   bool everywhere = false) {
  for (const Writer& w : Writers(dir)) {
    SCOPED_TRACE(w.args[0]);
    const CliResult r = board.Run(w.args, w.args[0] != "map", program);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_FALSE(fs::exists(board.Path(w.file)));
    if (everywhere && w.args[0] == "flash") {
      const std::size_t named = r.err.find("vrxflash: cannot write ");
      EXPECT_NE(named, std::string::npos) << r.err;
      EXPECT_NE(r.err.find("vrxflash-part-", named), std::string::npos) << r.err;
      EXPECT_NE(r.err.find(": " + reason, named), std::string::npos) << r.err;
      continue;
    }
    EXPECT_TRUE(Contains(r.err, "cannot write " + w.file + ": " + reason)) << r.err;
    if (w.args[0] == "flash") {
      const std::size_t another = r.err.find("name another --backup path, or free space");
      const std::size_t none = r.err.find("--no-backup");
      EXPECT_NE(another, std::string::npos) << r.err;
      EXPECT_LT(another, none) << r.err;
      EXPECT_FALSE(Contains(r.err, "--backup-image-only")) << r.err;
    }
  }
  EXPECT_EQ(board.Rom(), SampleImage("sample-7a10.rom"));
}

class UnwritableFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    board_.WriteFile(board_.Path("v2.rom"), SampleImage("sample-7a10-v2.rom"));
  }
  CliBoard board_{SampleImage("sample-7a10.rom")};
};

// A tmpfs filled to its last byte is a full disk.
TEST_F(UnwritableFiles, AFullDiskIsNamedAsTheReason) {
  const std::string mount_point = board_.Path("full");
  fs::create_directory(mount_point);
  if (mount("tmpfs", mount_point.c_str(), "tmpfs", 0, "size=64k") != 0)
    GTEST_SKIP() << "no tmpfs can be mounted here";
  {
    std::ofstream filler(mount_point + "/filler", std::ios::binary);
    const std::vector<char> block(4096, 'x');
    while (filler.write(block.data(), block.size()) && filler.flush()) {
    }
  }
  ExpectReasons(board_, "full", "No space left on device");
  fs::remove(mount_point + "/filler");
  EXPECT_TRUE(fs::is_empty(mount_point));
  umount(mount_point.c_str());
}

// A file size limit (with its signal ignored, so that the write fails
// instead of ending the program) stands for a full disk where nothing can
// be mounted.
TEST_F(UnwritableFiles, ALimitOnFileSizesIsNamedAsTheReason) {
  const std::string limited = board_.Path("limited-vrxflash");
  std::ofstream(limited) << "#!/bin/sh\nulimit -f 16\ntrap '' XFSZ\nexec " VRX_BINARY_DIR
                            "/vrxflash \"$@\"\n";
  fs::permissions(limited, fs::perms::owner_all);
  fs::create_directory(board_.Path("out"));
  ExpectReasons(board_, "out", "File too large", limited, true);
  // verify reads the part through a file of its own in the temporary folder.
  const CliResult verify = board_.Run({"verify", "v2.rom"}, true, limited);
  EXPECT_EQ(verify.status, 1) << verify.err;
  const std::size_t named = verify.err.find("vrxflash: cannot write ");
  EXPECT_NE(named, std::string::npos) << verify.err;
  EXPECT_NE(verify.err.find("vrxflash-part-", named), std::string::npos) << verify.err;
  EXPECT_NE(verify.err.find(": File too large", named), std::string::npos) << verify.err;
}

TEST_F(UnwritableFiles, AMissingFolderIsNamedAsTheReason) {
  ExpectReasons(board_, "no-such-folder", "No such file or directory");
}

// The output as the input itself, another spelling of its path and a hard
// link to it: refused, and every file as it was.
TEST(OutputIsInput, NoOutputReplacesAnInputOfItsCommand) {
  CliBoard board(SampleImage("sample-7a10.rom"));
  const std::vector<uint8_t> image = SampleImage("sample-7a10-v2.rom");
  board.WriteFile(board.Path("a.rom"), image);
  ASSERT_EQ(link(board.Path("a.rom").c_str(), board.Path("link.rom").c_str()), 0);
  const std::string board_text = ReadText(board.board());
  const std::vector<std::vector<std::string>> runs = {
      {"map", "a.rom", "--svg", "a.rom", "--force"},
      {"map", "a.rom", "--svg", "./a.rom", "--force"},
      {"map", "a.rom", "--svg", "link.rom", "--force"},
      {"edit", "a.rom", "./a.rom", "--force", "--part-number", "113-7A100-555"},
      {"edit", "a.rom", "link.rom", "--force", "--part-number", "113-7A100-555"},
      {"edit", "a.rom", "board.board", "--force", "--part-number", "113-7A100-555"},
      {"save", "./board.board", "--force"},
      {"flash", "--yes", "--backup", "link.rom", "a.rom"},
      {"flash", "--yes", "--backup", "./board.board", "a.rom"},
      {"detect", "--backup", "./board.board"},
      {"raw", "3", "--source", "0", "--source-path", "a.rom", "--image", "./a.rom"},
      {"raw", "3", "--source", "1", "--image", "./board.board"},
  };
  for (const auto& args : runs) {
    std::string line;
    for (const std::string& word : args) line += word + " ";
    SCOPED_TRACE(line);
    const CliResult r = board.Run(args, args[0] != "map");
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_TRUE(Contains(r.err, "which this command reads") || Contains(r.err, "this command reads it"))
        << r.err;
    EXPECT_EQ(CliBoard::ReadFile(board.Path("a.rom")), image);
    EXPECT_EQ(ReadText(board.board()), board_text);
  }
  EXPECT_EQ(board.Rom(), SampleImage("sample-7a10.rom"));
  // Another file is written as ever.
  EXPECT_EQ(board.Run({"map", "a.rom", "--svg", "other.svg"}, false).status, 0);
}

}  // namespace
}  // namespace vrx::test
