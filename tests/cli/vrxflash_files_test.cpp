// vrxflash on files: without an adapter, with a full disk, interrupted,
// and the verify, list and map commands.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <thread>

#include "cli_run.h"

namespace vrx::test {
namespace {

// 0xC000 in hex, which is also where the appended second image must show up in the map test.
constexpr uint32_t kSampleLength = 49152;

// Little-endian, low byte first. at() throws on an offset past the end, so a wrong pointer stops
// the test instead of reading stray memory.
uint16_t Word(const std::vector<uint8_t>& v, uint32_t at) { return v.at(at) | v.at(at + 1) << 8; }
bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}
// The length is capped at the vector's size, so a short vector comes back whole.
std::vector<uint8_t> Head(const std::vector<uint8_t>& v, std::size_t n) {
  return {v.begin(), v.begin() + static_cast<std::ptrdiff_t>(std::min(n, v.size()))};
}

TEST(VrxflashCommandLine, OptionsMayComeBeforeTheCommand) {
  CliBoard board(SampleImage("sample-7a10.rom"));
  // sim is off because Run would place --sim after the first argument; here the options are
  // written out by hand to put them ahead of the command.
  const CliResult r = board.Run({"--sim", board.board(), "--json", "detect"}, false);
  ASSERT_EQ(r.status, 0) << r.err;
  Json reply;
  ASSERT_TRUE(ParseJson(r.out, reply)) << r.out;
  EXPECT_EQ(reply["device_id"].number, 0x7A10);

  for (const char* command : {"verify", "list", "map", "flash"}) {
    const CliResult help = board.Run({"help", command}, false);
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.starts_with(std::string("usage: vrxflash ") + command)) << help.out;
  }
  const CliResult main_help = board.Run({"--help"}, false);
  for (const char* status : {"  3    nothing to do", "  4    the new image is written and verified"})
    EXPECT_TRUE(Contains(main_help.out, status)) << main_help.out;
}

// No --sim and no adapter on the machine that runs the tests.
TEST(VrxflashNoAdapter, FileCommandsShowTheFileAlone) {
  // With sim off the board file is never named to the program; the object only supplies a working
  // directory for the files.
  CliBoard board(SampleImage("sample-7a10.rom"));
  board.WriteFile(board.Path("v2.rom"), SampleImage("sample-7a10-v2.rom"));
  const std::string line = "need the adapter";

  const CliResult info = board.Run({"info", "v2.rom"}, false);
  EXPECT_EQ(info.status, 0) << info.err;
  EXPECT_TRUE(Contains(info.out, "  part number:       113-7A100-102\n")) << info.out;
  EXPECT_TRUE(Contains(info.err, line)) << info.err;

  const CliResult tables = board.Run({"tables", "v2.rom"}, false);
  EXPECT_EQ(tables.status, 0) << tables.err;
  EXPECT_TRUE(Contains(tables.out, "\nTV information table\n")) << tables.out;
  EXPECT_TRUE(Contains(tables.err, line)) << tables.err;

  // The minute is taken before and after the run, and either may match, so a minute that turns
  // over in between does not fail the test.
  const std::string before = LocalMinute();
  const CliResult edit =
      board.Run({"edit", "v2.rom", "out.rom", "--part-number", "113-7A100-777"}, false);
  const std::string after = LocalMinute();
  EXPECT_EQ(edit.status, 0) << edit.err;
  const std::vector<uint8_t> out = CliBoard::ReadFile(board.Path("out.rom"));
  ASSERT_EQ(out.size(), kSampleLength);
  EXPECT_NE(std::string(out.begin(), out.end()).find("113-7A100-777"), std::string::npos);
  // The edit date is the machine's local time, as it is with an adapter.
  const std::string stamp(out.begin() + 0x50, out.begin() + 0x60);
  EXPECT_TRUE(stamp == before || stamp == after) << stamp;

  // Without an adapter this edit is refused: the message names the PLL reference divider, and no
  // output file may be created.
  const CliResult clock =
      board.Run({"edit", "v2.rom", "clock.rom", "--memory-clock", "170"}, false);
  EXPECT_EQ(clock.status, 1);
  EXPECT_TRUE(Contains(clock.err, "PLL reference divider")) << clock.err;
  EXPECT_FALSE(std::filesystem::exists(board.Path("clock.rom")));
}

TEST(VrxflashOutput, ImageBytesAndFileErrorsAreShownSafely) {
  std::vector<uint8_t> image = SampleImage("sample-7a10-v2.rom");
  // Three of these six bytes are control codes (1B, 07 and 9B) and must come out as \x escapes,
  // while the printable "[2J" between them stays as it is.
  const std::string raw = "\x1b[2J\x07\x9b";
  std::copy(raw.begin(), raw.end(), image.begin() + 0x50);
  CliBoard board(SampleImage("sample-7a10.rom"));
  board.WriteFile(board.Path("odd.rom"), image);
  const CliResult r = board.Run({"info", "odd.rom"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(Contains(r.out, "  text at 0x50:      \\x1B[2J\\x07\\x9B")) << r.out;
  EXPECT_FALSE(Contains(r.out, "\x1b")) << r.out;

  const CliResult missing = board.Run({"tables", "nothing.rom"});
  EXPECT_EQ(missing.status, 1);
  // The whole of stderr is compared, so an additional line or a different wording fails too.
  EXPECT_EQ(missing.err, "vrxflash: cannot read nothing.rom: No such file or directory\n");

  std::filesystem::create_directory(board.Path("dir.board"));
  std::ofstream(board.Path("empty.board")).close();
  // The value carries an escape byte and 300 filler characters; the checks below want the first
  // escaped and the message kept under 200 bytes, so the value cannot be echoed in full.
  std::ofstream(board.Path("junk.board")) << "vendor_id \x1b[31m" << std::string(300, 'z') << "\n";
  struct Case {
    const char* board;
    const char* says;
  };
  for (const Case& c : {Case{"dir.board", "dir.board: it is a directory"},
                        Case{"empty.board", "empty.board: it is empty"},
                        Case{"junk.board", "bad number '\\x1B[31mzzz"}}) {
    const CliResult b = board.Run({"detect", "--sim", c.board}, false);
    EXPECT_EQ(b.status, 2) << c.board;
    EXPECT_TRUE(Contains(b.err, c.says)) << b.err;
    EXPECT_FALSE(Contains(b.err, "\x1b")) << c.board;
    EXPECT_LT(b.err.size(), 200u) << b.err;
  }
}

// A small tmpfs stands for a full disk.
class FullDisk : public ::testing::Test {
 protected:
  // A skip returns from SetUp and the test body is not run, but TearDown still is. mounted_
  // therefore turns true only after mount succeeded, so that nothing is unmounted that was not
  // mounted here.
  void SetUp() override {
    mount_ = board_.Path("small");
    std::filesystem::create_directory(mount_);
    // 32 KiB is less than the 49152 bytes of one image, so a write starts normally and runs out of
    // space part-way.
    if (mount("tmpfs", mount_.c_str(), "tmpfs", 0, "size=32k") != 0)
      GTEST_SKIP() << "no tmpfs can be mounted here";
    mounted_ = true;
  }
  void TearDown() override {
    // Must come before board_ is destroyed, since its destructor removes the directory tree and a
    // live mount point inside cannot be removed. Fixture members are destroyed after TearDown,
    // which gives that order.
    if (mounted_) umount(mount_.c_str());
  }
  CliBoard board_{SampleImage("sample-7a10.rom")};
  std::string mount_;
  bool mounted_ = false;
};

TEST_F(FullDisk, AFailedWriteLeavesNoFileUnderAnyName) {
  board_.WriteFile(board_.Path("v2.rom"), SampleImage("sample-7a10-v2.rom"));
  const std::vector<std::vector<std::string>> runs = {
      {"save", "small/copy.rom"},
      {"edit", "v2.rom", "small/edited.rom", "--part-number", "113-7A100-555"},
      {"flash", "--yes", "--backup", "small/b.rom", "v2.rom"},
  };
  for (const auto& args : runs) {
    const CliResult r = board_.Run(args);
    EXPECT_EQ(r.status, 1) << args[0] << r.err;
    // An empty directory rules out a leftover temporary file as well as the target, and gives the
    // next command the same free space.
    EXPECT_TRUE(std::filesystem::is_empty(mount_)) << args[0];
  }
  // The flash run could not complete its backup, so it must have stopped before touching the ROM.
  EXPECT_EQ(board_.Rom(), SampleImage("sample-7a10.rom"));
}

// An interrupt while a save is being read (the ROM window's one-second
// settle, on a real clock) ends vrxflash at once and leaves no file under
// any name, the temporary one included; with --json, stdout still holds one
// document.
TEST(VrxflashInterrupt, SigintDuringASaveLeavesNoFile) {
  for (bool json : {false, true}) {
    SCOPED_TRACE(json ? "--json" : "text");
    CliBoard board(SampleImage("sample-7a10.rom"), "clock real");
    const std::string out_path = board.Path("child.out");
    const pid_t child = StartVrxflash(
        board, {"save", "saved.rom", "--sim", board.board(), json ? "--json" : "--quiet"},
        out_path, "/dev/null");
    ASSERT_GE(child, 0);
    // The temporary file is there before the library reads the ROM into it.
    const auto temp_exists = [&] { return HoldsTemporaryFile(child, board.dir()); };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline && !temp_exists())
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_TRUE(temp_exists()) << "no temporary file appeared";
    // Well inside the second the library waits after opening the ROM.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    kill(child, SIGINT);
    int raw = 0;
    waitpid(child, &raw, 0);
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 130);
    EXPECT_EQ(SortedFiles(board), std::vector<std::string>({"board.board", "child.out", "rom.bin"}));
    const std::string out = ReadText(out_path);
    if (json) {
      Json doc;
      ASSERT_TRUE(ParseJson(out, doc)) << out;
      EXPECT_EQ(doc["exit"].number, 130) << out;
      // A save had nothing to program: its own state is named.
      EXPECT_EQ(doc["error"].text, "interrupted; nothing was saved") << out;
    }
  }
}

// An interrupt in the middle of programming waits for the part to be done.
// The ninth page takes 3 s (the part's operation 10, after the erase), so
// the interrupt sent on the first progress line lands while programming
// however late this test gets to send it.
TEST(VrxflashInterrupt, SigintWhileProgrammingLetsTheImageLand) {
  const std::vector<uint8_t> image = SampleImage("sample-7a10-v2.rom");
  CliBoard board(SampleImage("sample-7a10.rom"), "clock real\nfault hold-busy 10 3000");
  board.WriteFile(board.Path("v2.rom"), image);
  const std::string err_path = board.Path("child.err");
  const pid_t child = StartVrxflash(
      board, {"flash", "--yes", "--no-backup", "--sim", board.board(), "v2.rom"}, "/dev/null",
      err_path);
  ASSERT_GE(child, 0);
  // The first percentage is the sign that programming has begun.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  std::string err;
  // Polls stderr, where the progress goes, because the signal must not be sent before programming
  // has begun; sent earlier it would test a different case.
  while (std::chrono::steady_clock::now() < deadline && !Contains(err, "progress: ")) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    err = ReadText(err_path);
  }
  ASSERT_TRUE(Contains(err, "progress: ")) << err;
  kill(child, SIGINT);
  int raw = 0;
  waitpid(child, &raw, 0);
  // Read again after the exit, since the text from the loop ends around the first progress line
  // and lacks what came after the signal.
  err = ReadText(err_path);
  ASSERT_TRUE(WIFEXITED(raw)) << err;
  // 0 and not 130: once programming is under way the interrupt leads to a message, and the flash
  // still ends as a success.
  EXPECT_EQ(WEXITSTATUS(raw), 0) << err;
  EXPECT_TRUE(Contains(err, "being programmed; that will finish")) << err;
  EXPECT_TRUE(Contains(err, "progress: 100%")) << err;
  // Only the image's length is compared, because the part may hold more bytes after it.
  EXPECT_EQ(Head(board.Rom(), kSampleLength), image);
}

TEST(VrxflashVerify, CountsTheDifferingBytes) {
  const std::vector<uint8_t> rom = SampleImage("sample-7a10.rom");
  const std::vector<uint8_t> other = SampleImage("sample-7a10-v2.rom");
  CliBoard board(rom);
  board.WriteFile(board.Path("same.rom"), rom);
  board.WriteFile(board.Path("v2.rom"), other);
  EXPECT_EQ(board.Run({"verify", "same.rom"}).status, 0);

  uint32_t count = 0, first = 0;
  // Runs from the last byte down to 0, so the final assignment to first is the lowest offset: with
  // differences at 5 and 9 it becomes 9, then 5. Testing before the decrement keeps the unsigned
  // index from wrapping at 0.
  for (uint32_t i = kSampleLength; i-- > 0;)
    if (rom[i] != other[i]) ++count, first = i;
  const CliResult r = board.Run({"verify", "v2.rom"});
  EXPECT_EQ(r.status, 1);
  char expected[128];
  std::snprintf(expected, sizeof expected, "%u of %u bytes differ, the first at offset 0x%05X",
                count, kSampleLength, first);
  EXPECT_TRUE(Contains(r.out, expected)) << r.out << " / " << expected;
}

TEST(VrxflashList, NamesTheConfiguredAndSimulatedParts) {
  CliBoard board(SampleImage("sample-7a10.rom"));
  const CliResult r = board.Run({"list"}, false);
  EXPECT_EQ(r.status, 0) << r.err;
  for (const char* line : {"  asic_sf  0x7A10 0xFFF0 VRX-A10-SF\n", "SST39SF010A",
                           "  st-m25p10        serial     131072 bytes, pages of 128\n",
                           "  sst39sf010a      parallel   131072 bytes, ID 0xB5BF, byte program\n"})
    EXPECT_TRUE(Contains(r.out, line)) << line << r.out;
}

// A tree laid out as installed, bin/vrxflash with share/vrxvbios/VRXVBIOS.CFG
// and nothing beside the program: the host's list and the library's detect
// both read that file, told apart from the build's by an ASIC name of its own.
TEST(VrxflashInstalledTree, FindsTheConfigurationInShare) {
  namespace fs = std::filesystem;
  CliBoard board(SampleImage("sample-7a10.rom"));
  fs::create_directories(board.Path("tree/bin"));
  fs::create_directories(board.Path("tree/share/vrxvbios"));
  const std::string program = board.Path("tree/bin/vrxflash");
  // The program is copied out of the build directory so that it has to find the configuration from
  // its new place in the tree.
  fs::copy_file(VRX_BINARY_DIR "/vrxflash", program);
  std::ifstream in(VRX_SOURCE_DIR "/data/VRXVBIOS.CFG", std::ios::binary);
  std::string config(std::istreambuf_iterator<char>(in), {});
  const std::size_t at = config.find("VRX-A10-SF");
  ASSERT_NE(at, std::string::npos);
  // Replaces the ten characters of the first match. The new name exists only in this tree's copy,
  // so seeing it in the output proves which file was read.
  config.replace(at, 10, "VRX-A10-SF-SHARED");
  std::ofstream(board.Path("tree/share/vrxvbios/VRXVBIOS.CFG"), std::ios::binary) << config;

  const CliResult list = board.Run({"list"}, false, program);
  EXPECT_EQ(list.status, 0) << list.err;
  EXPECT_TRUE(Contains(list.out, "  asic_sf  0x7A10 0xFFF0 VRX-A10-SF-SHARED\n")) << list.out;
  // The list above ran without a board; this one goes through the simulated adapter, so that the
  // library's own lookup is checked as well.
  const CliResult detect = board.Run({"detect"}, true, program);
  EXPECT_EQ(detect.status, 0) << detect.err;
  EXPECT_TRUE(Contains(detect.out, "  ASIC:              VRX-A10-SF-SHARED\n")) << detect.out;
}

// The SVG read back through an XML parser: one line per box.
std::string SvgBoxes(const std::string& path) {
  // Prints class, offset, length and name of each g element in document order, joined by bars, as
  // in "region|0x00000|0x0004A|ROM header". The order matters to the caller, which checks that
  // offsets do not go down.
  const std::string script =
      "import sys, xml.etree.ElementTree as E\n"
      "for g in E.parse(sys.argv[1]).getroot().iter('{http://www.w3.org/2000/svg}g'):\n"
      "  print(g.get('class'), g.get('data-offset'), g.get('data-length'), g.get('data-name'), sep='|')\n";
  const std::string out = path + ".boxes";
  std::ofstream(path + ".py") << script;
  const std::string command = "python3 '" + path + ".py' '" + path + "' > '" + out + "'";
  // The word matches none of the expected boxes, so a broken SVG fails the caller's checks with
  // this text in the message.
  if (std::system(command.c_str()) != 0) return "unparsable";
  return ReadText(out);
}

TEST(VrxflashMap, BoxesFollowTheImagesOwnPointers) {
  if (std::system("python3 -c 'import xml.etree.ElementTree' 2>/dev/null") != 0)
    GTEST_SKIP() << "no python3 to read the SVG";
  std::vector<uint8_t> image = SampleImage("sample-7a10-v2.rom");
  // The expected offsets are read from the image itself: the PCI data structure through 0x18 and
  // the BIOS header through 0x48. The table offsets further down are read through pointers in that
  // header.
  const uint32_t pcir = Word(image, 0x18), header = Word(image, 0x48);
  // A second image in the chain: the first one's last-image bit cleared.
  image[pcir + 0x15] &= 0x7F;
  std::vector<uint8_t> efi(1024, 0);
  // The smallest header the chain needs: the 55 AA signature and a pointer at 0x18 to a PCI data
  // structure at 0x40.
  efi[0] = 0x55, efi[1] = 0xAA, efi[0x18] = 0x40;
  std::copy_n("PCIR", 4, efi.begin() + 0x40);
  // The length is in units of 512 bytes, so 2 gives 1024, the 0x00400 expected below. Code type 3
  // is EFI, and 0x80 marks the last image, which ends the chain here.
  efi[0x40 + 0x10] = 2, efi[0x40 + 0x14] = 3, efi[0x40 + 0x15] = 0x80;
  image.insert(image.end(), efi.begin(), efi.end());
  CliBoard board(SampleImage("sample-7a10.rom"));
  board.WriteFile(board.Path("two.rom"), image);

  ASSERT_EQ(board.Run({"map", "two.rom", "--svg", "map.svg"}, false).status, 0);
  const std::string boxes = SvgBoxes(board.Path("map.svg"));
  // Same form as the SVG's attributes, 0x and five upper-case digits, so that the boxes can be
  // compared as text.
  auto hex = [](uint32_t v) {
    char t[16];
    std::snprintf(t, sizeof t, "0x%05X", v);
    return std::string(t);
  };
  for (const std::string& box :
       std::vector<std::string>{"region|0x00000|0x0004A|ROM header", "region|" + hex(pcir) + "|0x00018|PCI data structure",
        "region|" + hex(header) + "|0x00050|BIOS header",
        "region|" + hex(Word(image, header + 48)) + "|0x00028|clock table",
        "region|" + hex(Word(image, header + 14)) + "|0x00040|integrity record",
        "image|0x0C000|0x00400|following image"})
    EXPECT_TRUE(Contains(boxes, box + "\n")) << box << "\n" << boxes;
  // Image order: each region starts at or after the one before it.
  std::istringstream lines(boxes);
  uint32_t last = 0;
  for (std::string l; std::getline(lines, l);) {
    if (!l.starts_with("region|")) continue;
    // "region|" is seven characters long and so is an offset such as 0x0004A; stoul accepts the 0x
    // prefix in base 16.
    const uint32_t at = std::stoul(l.substr(7, 7), nullptr, 16);
    EXPECT_GE(at, last) << l;
    last = at;
  }

  // A pointer that leaves the image is shown so, and nothing is invented for it.
  std::vector<uint8_t> broken = SampleImage("sample-7a10-v2.rom");
  // The clock table's pointer, low byte first, becomes 0xF000, or 61440, past the image's 49152
  // bytes. The header offset found above still applies because this is a fresh copy of the same
  // sample.
  broken[header + 48] = 0x00, broken[header + 49] = 0xF0;
  board.WriteFile(board.Path("broken.rom"), broken);
  const CliResult text = board.Run({"map", "broken.rom"}, false);
  // A bad pointer is reported within the map and is not an error of the command, so the status
  // stays 0.
  EXPECT_EQ(text.status, 0) << text.err;
  EXPECT_TRUE(std::regex_search(text.out, std::regex("clock table +0x0F000  its pointer leaves the image")))
      << text.out;
}

}  // namespace
}  // namespace vrx::test
