/*
 * Runs the vrxflash command line on a simulated board and checks its exit status, both output
 * streams, the ROM and the files left in the board's folder. A typical test builds a CliBoard from
 * a sample image, puts input files beside it with WriteFile, calls Run, then reads the results
 * back through Rom, Files and ReadFile. Edit tests take their input from MakeEditableImage, whose
 * tables and clock hold values known here, so the output can be checked at exact offsets. A board
 * keeps its state between runs, and some tests depend on that, such as a failed flash followed by
 * its restore.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "builders/image_builder.h"
#include "builders/integrity_stamp.h"
#include "builders/table_builder.h"
#include "cli_run.h"

namespace vrx::test {
namespace {

// The sample image fills 0xC000 bytes at the start of a part of 0x20000; what lies beyond is cut
// off with Head or compared as erased filling.
constexpr uint32_t kSampleLength = 49152;

// Little-endian, as the image stores its words: bytes 44 A1 give 0xA144. The shift binds tighter
// than the or, and at() throws on an offset past the end, so a short output fails the test instead
// of reading stray memory.
uint16_t Word(const std::vector<uint8_t>& v, uint32_t at) { return v.at(at) | v.at(at + 1) << 8; }
// The high word is widened before the shift, since a uint16_t would be promoted to int and a word
// of 0x8000 or more would be shifted into the sign bit.
uint32_t Dword(const std::vector<uint8_t>& v, uint32_t at) {
  return Word(v, at) | static_cast<uint32_t>(Word(v, at + 2)) << 16;
}
// Clamps to the vector's size: one shorter than n comes back whole, and the comparison that
// follows fails on the length.
std::vector<uint8_t> Head(const std::vector<uint8_t>& v, std::size_t n) {
  return {v.begin(), v.begin() + static_cast<std::ptrdiff_t>(std::min(n, v.size()))};
}
// The board's 128 KiB part holding `rom`, erased after it.
std::vector<uint8_t> WholePart(std::vector<uint8_t> rom) {
  // The copy is padded, not the caller's vector: a 49152-byte image gains 81920 bytes of 0xFF. A
  // longer input would be cut to 0x20000.
  rom.resize(0x20000, 0xFF);
  return rom;
}
bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Edits are checked on an image of the test's own, whose start-up tables hold
// known writes and whose integrity record is valid.
struct EditableImage {
  std::vector<uint8_t> bytes;
  // Where PlaceInitTables put the tables; tests add entry offsets to these to find a register's
  // value in the edited output.
  InitTablesAt at;
};

// The clock counts steps of 10 kHz, so 16633 is 166.33 MHz. The tables and the pointer to the
// integrity record go in through the builder first; the record is stamped last, over the finished
// bytes, because a later change to them would no longer agree with it.
EditableImage MakeEditableImage(uint16_t memory_clock = 16633) {
  ImageRecipe recipe;
  recipe.memory_clock = memory_clock;
  ImageBuilder image(recipe);
  InitTablesLayout tables;
  tables.first = RegisterTable({RegWrite(0x144, 0xA144), RegWrite(0x140, 0xA140)});
  tables.pll = PllBlock({PllWrite(0x01, 0xB01), PllWrite(0x0C, 0xB0C)});
  EditableImage e;
  e.at = PlaceInitTables(image, tables);
  image.SetHeaderWord(header::kIntegrityRecord, 0x1E00);
  e.bytes = image.Bytes();
  // ASSERT_TRUE cannot be used in a function that returns a value, so a failed stamp is reported
  // and the image is returned all the same.
  EXPECT_TRUE(StampIntegrityRecord(e.bytes, static_cast<uint32_t>(e.bytes.size())));
  return e;
}

// Offsets of the builder's default layout.
constexpr uint32_t kHeader = 0x200;
// The text starts at 0x300, and the four characters of "VRX " put the number at 0x304.
constexpr uint32_t kPartNumber = 0x304;  // "113-" inside "VRX 113-7A100-101 ROM"
// The memory clock's word is at 8 in this table and the engine clock's at 10.
constexpr uint32_t kClockTable = 0x400;

std::string PartNumberAt(const std::vector<uint8_t>& v) {
  // 13 is the length of a number such as 113-7A100-101. The iterators are not checked, so v must
  // hold at least 0x311 bytes.
  return std::string(v.begin() + kPartNumber, v.begin() + kPartNumber + 13);
}

// --- the command line ----------------------------------------------------------

TEST(VrxflashUsage, MalformedCommandLinesExit64WithoutTouchingTheRom) {
  const std::vector<uint8_t> rom = SampleImage("sample-7a10.rom");
  CliBoard board(rom);
  board.WriteFile(board.Path("v2.rom"), SampleImage("sample-7a10-v2.rom"));
  struct Case {
    std::vector<std::string> args;
    // Whether the run is given the simulated board; without it the tool reaches no adapter.
    bool sim;
  };
  // Several rows go just past a limit: 256 does not fit a byte, 0x10000 does not fit a 16-bit
  // word, and three multimedia bytes fall short of twelve. Others are incomplete or contradict
  // themselves: --sim at the end has no value, --backup clashes with --no-backup, and --register
  // is given without --apply-registers.
  const Case cases[] = {
      {{}, false},
      {{"frobnicate"}, false},
      {{"info"}, true},
      {{"info", "a.rom", "b.rom"}, true},
      {{"detect", "--bogus"}, true},
      {{"info", "--json=1", "v2.rom"}, true},
      {{"info", "v2.rom", "--sim"}, false},
      {{"flash", "v2.rom"}, true},  // stdin is no terminal and there is no --yes
      {{"flash", "--yes", "--backup", "b.rom", "--no-backup", "v2.rom"}, true},
      {{"flash", "--yes", "--part-number", "113-SHORT", "v2.rom"}, true},
      {{"edit", "v2.rom", "out.rom", "--header-bytes", "1.2.3"}, true},
      {{"edit", "v2.rom", "out.rom", "--header-bytes", "1.2.3.256"}, true},
      {{"edit", "v2.rom", "out.rom", "--header-word-28", "0x10000"}, true},
      {{"edit", "v2.rom", "out.rom", "--memory-clock", "fast"}, true},
      {{"edit", "v2.rom", "out.rom", "--tv-standard", "0x123"}, true},
      {{"edit", "v2.rom", "out.rom", "--multimedia", "01 02 03"}, true},
      {{"edit", "v2.rom", "out.rom", "--register", "reg-0x999=1", "--apply-registers", "1"}, true},
      {{"edit", "v2.rom", "out.rom", "--register", "reg-0x144=1"}, true},  // not applied
      {{"edit", "v2.rom", "out.rom", "--apply-registers", "3"}, true},
      {{"raw", "x"}, true},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& a : c.args) line += a + " ";
    const CliResult r = board.Run(c.args, c.sim);
    // 64 is EX_USAGE in sysexits.h, apart from the 1 to 4 that other tests expect once a command
    // line has been accepted.
    EXPECT_EQ(r.status, 64) << line << r.err;
    EXPECT_EQ(r.out, "") << line;
    EXPECT_TRUE(Contains(r.err, "vrxflash: ")) << line;
  }
  // The rows share one board, so a look after the loop is enough to catch a write, an automatic
  // backup (named vrx-...) or an out.rom left by any of them.
  EXPECT_EQ(board.Rom(), rom);
  const std::vector<std::string> files = board.Files();
  EXPECT_EQ(std::count_if(files.begin(), files.end(),
                          [](const std::string& f) { return f.starts_with("vrx-"); }),
            0);
  EXPECT_EQ(std::count(files.begin(), files.end(), "out.rom"), 0);
}

// Help must work with no adapter, so these runs leave out the board. Matching the start of the
// output with the command's name in it keeps one general usage text from passing for all seven.
TEST(VrxflashUsage, EveryCommandHasItsOwnHelp) {
  CliBoard board(SampleImage("sample-7a10.rom"));
  for (const char* command : {"info", "detect", "flash", "save", "edit", "tables", "raw"}) {
    const CliResult r = board.Run({command, "--help"}, false);
    EXPECT_EQ(r.status, 0) << command;
    EXPECT_TRUE(r.out.starts_with(std::string("usage: vrxflash ") + command)) << r.out;
  }
  // The short form is checked on flash, whose help has to list the edit flags it accepts besides
  // its own --no-backup.
  const CliResult flash = board.Run({"flash", "-h"}, false);
  EXPECT_TRUE(Contains(flash.out, "--register NAME=VALUE")) << flash.out;
  EXPECT_TRUE(Contains(flash.out, "--no-backup")) << flash.out;
}

TEST(VrxflashAdapter, WithoutAnAdapterItNamesTheSampleBoard) {
  CliBoard board(SampleImage("sample-7a10.rom"));
  const CliResult r = board.Run({"detect"}, false);
  // Status 2, unlike the 1 of a bad file or a failed write, tells a script that no adapter was
  // reached.
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(Contains(r.err, "no adapter could be reached")) << r.err;
  // The build tree's own sample, by a path that works from any folder.
  EXPECT_TRUE(Contains(r.err, "--sim " VRX_BINARY_DIR "/data/boards/st-m25p10.board\n")) << r.err;
}

// --- showing replies ----------------------------------------------------------------

TEST(VrxflashShow, DetectLabelsTheBoardsPartAndRom) {
  CliBoard board(SampleImage("sample-7a10.rom"));
  const CliResult r = board.Run({"detect"});
  ASSERT_EQ(r.status, 0) << r.err;
  // Capacity is the part's size and length the image's: 131072 against 49152 here, so mixed-up
  // labels would show. The newline in each pattern keeps a longer value from matching.
  for (const char* line :
       {"  vendor ID:         0x1E5A\n", "  device ID:         0x7A10\n",
        "  interface:         Serial\n", "  capacity:          131072 bytes\n",
        "  part number:       113-7A100-101\n", "  version bytes:     16.1.0.1\n",
        "  length:            49152 bytes\n", "  memory clock:      166.00 MHz\n"})
    EXPECT_TRUE(Contains(r.out, line)) << line << r.out;
}

TEST(VrxflashShow, InfoJsonCarriesTheImagesFieldsAndEscapedTexts) {
  CliBoard board(SampleImage("sample-7a10.rom"));
  const std::vector<uint8_t> image = SampleImage("sample-7a10-v2.rom");
  // Quote, backslash and tab must be escaped in JSON; the name has to come back from the parser
  // unchanged.
  const std::string name = "odd \"name\\ of\ta file.rom";
  board.WriteFile(board.Path(name), image);

  const CliResult r = board.Run({"info", "--json", name});
  ASSERT_EQ(r.status, 0) << r.err;
  Json reply;
  ASSERT_TRUE(ParseJson(r.out, reply)) << r.out;
  EXPECT_EQ(reply["status"].number, 0);
  EXPECT_EQ(reply["message"].text, "ROM image loaded to Buffer InfoBox.");
  EXPECT_EQ(reply["file_path"].text, name);
  EXPECT_EQ(reply["vendor_id"].number, 0x1E5A);
  EXPECT_EQ(reply["device_id"].number, 0x7A10);

  const Json& file = reply["file_info"];
  // Expected values are read from the image itself: its word at 0x48 points to the header and the
  // one at 0x18 to the PCI data structure, where vendor and device ID sit at 4 and 6.
  const uint32_t header = Word(image, 0x48);
  const uint32_t pcir = Word(image, 0x18);
  uint32_t sum = 0;
  // The sum of 49152 bytes is at most 12533760, so 32 bits hold it and the mask below cuts it to
  // 16 bits.
  for (uint32_t i = 0; i < kSampleLength; ++i) sum += image[i];
  EXPECT_EQ(file["checksum16"].number, sum & 0xFFFF);
  EXPECT_EQ(file["part_number"].text, "113-7A100-102");
  for (int k = 0; k < 4; ++k) EXPECT_EQ(file["header_bytes"][k].number, image[header + 2 + k]);
  // Byte 2 counts blocks of 512 bytes: 96 of them make 49152.
  EXPECT_EQ(file["image_length"].number, image[2] * 512);
  EXPECT_EQ(file["pcir_vendor_id"].number, Word(image, pcir + 4));
  EXPECT_EQ(file["pcir_device_id"].number, Word(image, pcir + 6));
  EXPECT_EQ(file["header_word_28"].number, Word(image, header + 28));
  EXPECT_EQ(file["header_word_30"].number, Word(image, header + 30));
  // The clock table is reached through the header's word at 48 and not through kClockTable, which
  // describes the builder's layout and not a sample's.
  const uint32_t clocks = Word(image, header + 48);
  EXPECT_EQ(file["memory_clock"].number, Word(image, clocks + 8));
  EXPECT_EQ(file["engine_clock"].number, Word(image, clocks + 10));
  EXPECT_EQ(reply["init_complete_masks"].items.size(), 1024u);

  // The ROM holds the other sample: the same file, loaded again, now matches.
  board.WriteFile(board.Path("same.rom"), SampleImage("sample-7a10.rom"));
  const CliResult same = board.Run({"info", "same.rom"});
  EXPECT_TRUE(same.out.starts_with("The ROM holds this image.\n"))
      << same.out;
}

TEST(VrxflashShow, InfoOfAFileThatIsNoImageFailsOnStderr) {
  CliBoard board(SampleImage("sample-7a10.rom"));
  board.WriteFile(board.Path("text.rom"), {'h', 'e', 'l', 'l', 'o'});
  const CliResult r = board.Run({"info", "text.rom"});
  // The command line is well formed, so the failure is 1 and not 64. The message goes to stderr
  // alone, and a script reading stdout gets nothing.
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "\"text.rom\" is not a valid ROM image file.\n");
}

TEST(VrxflashShow, TablesListsEachRegisterUnderItsEditName) {
  const EditableImage e = MakeEditableImage();
  CliBoard board(SampleImage("sample-7a10.rom"));
  board.WriteFile(board.Path("t.rom"), e.bytes);
  const CliResult r = board.Run({"tables", "t.rom"});
  ASSERT_EQ(r.status, 0) << r.err;
  // name, register_values index, table value, masks, matches
  EXPECT_TRUE(std::regex_search(r.out, std::regex("\nreg-0x144 +0  0x0000A144   0x00000000  0x00000000  +1  ")))
      << r.out;
  // In these patterns " +" means one or more spaces, not a printed plus sign: " +29" finds the
  // index 29 at any column width.
  EXPECT_TRUE(std::regex_search(r.out, std::regex("\npll-0x01 +29  0x00000B01 ")));
  // 0x10b is not among the writes MakeEditableImage sets, yet the register must have its row, with
  // a value of zero.
  EXPECT_TRUE(std::regex_search(r.out, std::regex("\nreg-0x10b +14  0x00000000 ")));
  EXPECT_TRUE(std::regex_search(r.out, std::regex("\npll-0x0a +13  ")));

  const CliResult json = board.Run({"tables", "--json", "t.rom"});
  Json reply;
  ASSERT_TRUE(ParseJson(json.out, reply)) << json.out;
  // Elements follow the index column of the text output: reg-0x144 has index 0 there, and
  // reg-0x140 is expected at 2.
  EXPECT_EQ(reply["table_values_lo"][0].number, 0xA144);
  EXPECT_EQ(reply["table_values_lo"][2].number, 0xA140);
  // The high array begins at index 13, so pll-0x01, listed with index 29, is its element 16.
  EXPECT_EQ(reply["table_values_hi"][29 - 13].number, 0xB01);
  EXPECT_EQ(reply["multimedia_table_present"].number, 1);
}

// --- flashing -----------------------------------------------------------------------

std::vector<int> ProgressLines(const std::string& err) {
  std::vector<int> percents;
  std::istringstream lines(err);
  std::string line;
  std::smatch m;
  // regex_match has to fit the whole line, so a message that merely mentions progress is not
  // counted. The group holds the digits without the percent sign.
  const std::regex progress("progress: ([0-9]+)%");
  while (std::getline(lines, line))
    if (std::regex_match(line, m, progress)) percents.push_back(std::stoi(m[1]));
  return percents;
}

TEST(VrxflashFlash, BacksUpTheRomThenProgramsWithProgressLines) {
  const std::vector<uint8_t> old_rom = SampleImage("sample-7a10.rom");
  const std::vector<uint8_t> image = SampleImage("sample-7a10-v2.rom");
  CliBoard board(old_rom);
  board.WriteFile(board.Path("v2.rom"), image);

  const CliResult r = board.Run({"flash", "--yes", "v2.rom"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Head(board.Rom(), kSampleLength), image);

  std::vector<std::string> backups;
  for (const std::string& f : board.Files())
    if (std::regex_match(f, std::regex("vrx-7a10-[0-9]{8}-[0-9]{6}\\.rom"))) backups.push_back(f);
  // Exactly one file may carry the automatic name: the device ID in lower case, then eight and six
  // digits. The assertion also guards the index used below.
  ASSERT_EQ(backups.size(), 1u);
  // The old contents padded to the full part: the backup was read before programming and goes on
  // past the image's end.
  EXPECT_EQ(CliBoard::ReadFile(board.Path(backups[0])), WholePart(old_rom));
  EXPECT_TRUE(Contains(r.err, "vrxflash: the ROM's current contents are saved in " + backups[0] +
                                  " (131072 bytes)\n"))
      << r.err;

  // Announced once: the library's own text of the save is not repeated.
  EXPECT_FALSE(Contains(r.out + r.err, "The current ROM is saved to")) << r.out;
  // The order counts as well as the texts: written, locked, and then verified.
  EXPECT_TRUE(Contains(r.out, "49152 of 49152 bytes written.\nFlash ROM is locked.\n"
                              "49152 of 49152 bytes verified.\n"))
      << r.out;
  EXPECT_TRUE(Contains(r.out, "  part number:       113-7A100-102\n")) << r.out;

  const std::vector<int> percents = ProgressLines(r.err);
  ASSERT_FALSE(percents.empty()) << r.err;
  EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
  // is_sorted accepts equal neighbours, so repeats are ruled out separately.
  EXPECT_EQ(std::adjacent_find(percents.begin(), percents.end()), percents.end());
  EXPECT_EQ(percents.back(), 100);
  // A file or a pipe gets one line for each step of 10 %, not one for each
  // percent.
  EXPECT_LE(percents.size(), 11u) << r.err;
  // Neighbours must fall in different tens: 19 then 20 passes (1 to 2), 20 then 25 fails (2 to 2).
  // From 0 to 100 that leaves at most 11 lines.
  for (std::size_t i = 1; i < percents.size(); ++i)
    EXPECT_GT(percents[i] / 10, percents[i - 1] / 10) << r.err;
}

// A part an interrupted flash left erased has nothing to back up: detect
// says it is blank, and flash programs it without asking for --no-backup.
TEST(VrxflashFlash, ABlankPartIsProgrammedWithNothingToBackUp) {
  const std::vector<uint8_t> image = SampleImage("sample-7a10-v2.rom");
  CliBoard board(std::vector<uint8_t>(0x20000, 0xFF));
  board.WriteFile(board.Path("v2.rom"), image);
  // Taken after v2.rom is written, so the list at the end differs only if a command added or
  // removed a file.
  const std::vector<std::string> before = board.Files();

  const CliResult detect = board.Run({"detect"});
  // Detect fails although the part answers, since there is no ROM to describe. The test leaves
  // open which stream carries the message.
  EXPECT_NE(detect.status, 0);
  EXPECT_TRUE(Contains(detect.out + detect.err, "The ROM is blank: the flash part (ST M25P10) answers"))
      << detect.out << detect.err;

  const CliResult r = board.Run({"flash", "--yes", "v2.rom"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(Head(board.Rom(), kSampleLength), image);
  EXPECT_TRUE(Contains(r.err, "the ROM is blank; there is nothing to back up")) << r.err;
  EXPECT_EQ(board.Files(), before);  // no backup file, no temporary left behind
}

TEST(VrxflashFlash, QuietJsonFlashPrintsOneObjectAndNoProgress) {
  CliBoard board(SampleImage("sample-7a10.rom"));
  board.WriteFile(board.Path("v2.rom"), SampleImage("sample-7a10-v2.rom"));
  // -qy is two short flags in one word, quiet and yes.
  const CliResult r = board.Run({"flash", "-qy", "--json", "--backup", "before.rom", "v2.rom"});
  ASSERT_EQ(r.status, 0) << r.err;
  // Full equality, not a search: quiet drops the progress lines, but the notice of where the
  // backup lies must still appear.
  EXPECT_EQ(r.err, "vrxflash: the ROM's current contents are saved in before.rom (131072 bytes)\n");
  Json reply;
  ASSERT_TRUE(ParseJson(r.out, reply)) << r.out;
  EXPECT_EQ(reply["backup_path"].text, "before.rom");
  EXPECT_EQ(reply["rom_info"]["part_number"].text, "113-7A100-102");
  EXPECT_EQ(reply["rom_capacity"].number, 131072);
  EXPECT_EQ(CliBoard::ReadFile(board.Path("before.rom")), WholePart(SampleImage("sample-7a10.rom")));
}

TEST(VrxflashFlash, NoFlashWithoutACompleteBackup) {
  const std::vector<uint8_t> old_rom = SampleImage("sample-7a10.rom");
  struct Case {
    const char* backup;
    // True when a file of that name is there before the run.
    bool exists;
  };
  // Two ways for a backup to fail: its folder does not exist, or its name is taken by an earlier
  // file, which must not be overwritten.
  for (const Case c : {Case{"no/such/dir/b.rom", false}, Case{"earlier.rom", true}}) {
    CliBoard board(old_rom);
    board.WriteFile(board.Path("v2.rom"), SampleImage("sample-7a10-v2.rom"));
    const std::vector<uint8_t> earlier = {1, 2, 3};
    if (c.exists) board.WriteFile(board.Path(c.backup), earlier);

    const CliResult r = board.Run({"flash", "--yes", "--backup", c.backup, "v2.rom"});
    EXPECT_NE(r.status, 0) << c.backup;
    EXPECT_TRUE(Contains(r.err, "not flashing")) << r.err;
    EXPECT_EQ(ProgressLines(r.err).size(), 0u);
    EXPECT_EQ(board.Rom(), old_rom) << c.backup;
    if (c.exists) {
      EXPECT_EQ(CliBoard::ReadFile(board.Path(c.backup)), earlier);
    }
  }
}

// Looks for the automatic name, for the b.rom the tests ask for, and for ".part-", the mark of a
// temporary file, so a half-written backup counts too.
bool HasBackup(const CliBoard& board) {
  for (const std::string& f : board.Files())
    if (f.starts_with("vrx-") || f == "b.rom" || f.find(".part-") != std::string::npos) return true;
  return false;
}

// A flash the library would refuse is refused before the question and the
// backup, and nothing suggests a restore.
TEST(VrxflashFlash, RefusedFlashesLeaveNoBackupAndNoAdvice) {
  const std::vector<uint8_t> rom = SampleImage("sample-7a10.rom");
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    int status;
    const char* says;
  };
  // Status 3 tells a ROM that already holds the image from the other refusals, which give 1. A row
  // with no bytes is not written to disk, and that makes missing.rom missing.
  const Case cases[] = {
      {"same.rom", rom, 3, "the ROM already holds this image; nothing was written"},
      {"other.rom", WithDevice(SampleImage("sample-7a10-v2.rom"), 0x7B10), 1,
       "the image is for device 0x7B10, the adapter is 0x7A10; nothing was written"},
      {"text.rom", {'h', 'e', 'l', 'l', 'o'}, 1, "is not a valid ROM image file."},
      {"missing.rom", {}, 1, "cannot read missing.rom: No such file or directory"},
  };
  for (const Case& c : cases) {
    CliBoard board(rom);
    if (!c.file.empty()) board.WriteFile(board.Path(c.name), c.file);
    // The refusal must not depend on the route: automatic backup, named backup, or the flash
    // through raw 2. The three runs share a board, so a backup left by one is also seen by the
    // checks after the next.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"flash", "--yes", c.name},
          std::vector<std::string>{"flash", "--yes", "--backup", "b.rom", c.name},
          std::vector<std::string>{"raw", "2", "--yes", "--image", c.name}}) {
      const CliResult r = board.Run(args);
      EXPECT_EQ(r.status, c.status) << c.name << r.err;
      EXPECT_TRUE(Contains(r.err, c.says)) << c.name << r.err;
      EXPECT_FALSE(Contains(r.err, "restore")) << r.err;
      EXPECT_FALSE(Contains(r.err, "[y/N]")) << r.err;
      EXPECT_FALSE(HasBackup(board)) << c.name << " " << args[0];
      EXPECT_EQ(ProgressLines(r.err).size(), 0u);
    }
    EXPECT_EQ(board.Rom(), rom) << c.name;
  }
}

// What was written decides the exit status and the advice.
TEST(VrxflashFlash, ExitStatusAndAdviceFollowWhatWasWritten) {
  const std::vector<uint8_t> rom = SampleImage("sample-7a10.rom");
  const std::vector<uint8_t> image = SampleImage("sample-7a10-v2.rom");
  struct Case {
    const char* board_lines;
    int status;
    bool rom_holds_image;
    const char* says;
    // Whether stderr must print the command that restores the backup.
    bool advice;
  };
  // "protect off" gives 4 because the image did arrive and only the protection is lacking, so
  // advice to restore would be out of place. The flipped bit at 0x2000 lies inside the image's
  // 0xC000 bytes and spoils the write itself.
  const Case cases[] = {
      {"", 0, true, "49152 of 49152 bytes verified.", false},
      {"protect off", 4,  true,
       "the new image is written and verified, but the flash part is not write-protected", false},
      {"fault bitflip 0x2000", 1, false, "Error: write error", true},
  };
  for (const Case& c : cases) {
    CliBoard board(rom, c.board_lines);
    board.WriteFile(board.Path("v2.rom"), image);
    const CliResult r = board.Run({"flash", "--yes", "--backup", "b.rom", "v2.rom"});
    EXPECT_EQ(r.status, c.status) << c.board_lines << r.out << r.err;
    EXPECT_TRUE(Contains(r.out + r.err, c.says)) << c.board_lines << r.out << r.err;
    // Compared as a boolean, so the failing row also proves that the ROM does not hold the image.
    EXPECT_EQ(Head(board.Rom(), kSampleLength) == image, c.rom_holds_image) << c.board_lines;
    // The backup must be whole whatever the outcome, also when nothing needs restoring.
    EXPECT_EQ(CliBoard::ReadFile(board.Path("b.rom")), WholePart(rom));
    const std::string restore = "vrxflash restore --yes --sim " + board.board() + " b.rom";
    // Tested both ways: the advice has to appear after the failed write and stay away otherwise.
    EXPECT_EQ(Contains(r.err, restore), c.advice) << c.board_lines << r.err;
  }
}

TEST(VrxflashFlash, TheRestoreCommandGivenPutsTheBackupBack) {
  const std::vector<uint8_t> rom = SampleImage("sample-7a10.rom");
  CliBoard board(rom, "fault bitflip 0x2000");
  board.WriteFile(board.Path("v2.rom"), SampleImage("sample-7a10-v2.rom"));
  const CliResult r = board.Run({"flash", "--yes", "--backup", "b.rom", "v2.rom"});
  ASSERT_EQ(r.status, 1) << r.err;
  // Without this check, a fault that did no harm would let the restore pass without proving
  // anything.
  ASSERT_NE(Head(board.Rom(), kSampleLength), Head(rom, kSampleLength));
  // The part is repaired; the advice's command, word for word, puts the ROM back.
  std::ofstream(board.board()) << "vendor_id 0x1E5A\ndevice_id 0x7A10\nrom_type 11\n"
                                  "flash st-m25p10\nrom rom.bin\npersist 1\nclock virtual\n";
  std::smatch m;
  // The dot does not match a newline, so the group holds the arguments from that one line. The
  // match refers into r.err, which must outlive it.
  ASSERT_TRUE(std::regex_search(r.err, m, std::regex("to restore them, run: vrxflash (.*)\n")));
  std::vector<std::string> words;
  std::istringstream split(m[1].str());
  // Splits at white space with no shell quoting, which suits a board path without spaces.
  for (std::string w; split >> w;) words.push_back(w);
  // No board is passed here, because the advice's own words already carry --sim and the board's
  // path.
  const CliResult back = board.Run(words, false);
  EXPECT_EQ(back.status, 0) << back.err;
  // Once programmed, Rom returns the whole part and not the 49152 bytes the board was made with,
  // hence the padding.
  EXPECT_EQ(board.Rom(), WholePart(rom));
}

TEST(VrxflashFlash, EditFlagsProgramAnEditedCopyAndLeaveTheFile) {
  const EditableImage e = MakeEditableImage();
  CliBoard board(SampleImage("sample-7a10.rom"));
  board.WriteFile(board.Path("e.rom"), e.bytes);
  const CliResult r =
      board.Run({"flash", "-y", "--no-backup", "--part-number", "113-7A100-199", "e.rom"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The flag changes the copy on its way to the ROM; reading e.rom back then shows that the file
  // served as input alone.
  EXPECT_EQ(PartNumberAt(board.Rom()), "113-7A100-199");
  EXPECT_EQ(CliBoard::ReadFile(board.Path("e.rom")), e.bytes);
}

// save reads every byte of the part; --image the image its header announces.
TEST(VrxflashSave, SaveWritesTheWholePartAndImageTheImageAlone) {
  std::vector<uint8_t> rom = SampleImage("sample-7a10-v2.rom");
  // 0xC110 is 272 bytes past the image's end, so the two forms of save have something to differ
  // in.
  rom.resize(0xC110, 0x00);
  // A changing pattern: 0xC000 gives 0x00, 0xC001 gives 0x05, and the cast drops what exceeds a
  // byte. A tail that was shifted or left erased would not match.
  for (uint32_t i = kSampleLength; i < rom.size(); ++i) rom[i] = static_cast<uint8_t>(i * 5);
  CliBoard board(rom);

  const CliResult whole = board.Run({"save", "copy.rom"});
  ASSERT_EQ(whole.status, 0) << whole.err;
  EXPECT_EQ(CliBoard::ReadFile(board.Path("copy.rom")), WholePart(rom));
  EXPECT_TRUE(whole.out.starts_with(
      "The current ROM is saved to \"copy.rom\".\n"
      "Whole flash part saved: 131072 bytes.\n"))
      << whole.out;
  EXPECT_TRUE(Contains(whole.out, "  part number:       113-7A100-102\n"));

  const CliResult image = board.Run({"save", "--image", "image.rom"});
  ASSERT_EQ(image.status, 0) << image.err;
  EXPECT_EQ(CliBoard::ReadFile(board.Path("image.rom")), Head(rom, kSampleLength));
  EXPECT_TRUE(image.out.starts_with(
      "The current ROM is saved to \"image.rom\".\n\nsaved image\n"))
      << image.out;
  EXPECT_TRUE(Contains(image.out, "  part number:       113-7A100-102\n"));
}

// --- editing ------------------------------------------------------------------------

TEST(VrxflashEdit, FlagsNotGivenKeepTheImagesValues) {
  const EditableImage e = MakeEditableImage();
  CliBoard board(SampleImage("sample-7a10.rom"));
  board.WriteFile(board.Path("e.rom"), e.bytes);
  const CliResult r = board.Run({"edit", "e.rom", "out.rom"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.out.starts_with("The edited image is saved to \"out.rom\"")) << r.out;
  // Without an edit flag the tool must not report that it set anything.
  EXPECT_FALSE(Contains(r.out, "Setting")) << r.out;

  const std::vector<uint8_t> out = CliBoard::ReadFile(board.Path("out.rom"));
  // The sizes come first, since the first loop below indexes both vectors without a bounds check.
  ASSERT_EQ(out.size(), e.bytes.size());
  // Fields are compared one by one and not the file as a whole, because saving an edit also
  // rewrites the date text at 0x50.
  EXPECT_EQ(PartNumberAt(out), PartNumberAt(e.bytes));
  for (uint32_t at : {kHeader + 2, kHeader + 3, kHeader + 4, kHeader + 5})
    EXPECT_EQ(out[at], e.bytes[at]) << at;
  for (uint32_t at : {kHeader + 28, kHeader + 30, kClockTable + 8, kClockTable + 10})
    EXPECT_EQ(Word(out, at), Word(e.bytes, at)) << at;
  // The literal guards against both images being wrong in the same way.
  EXPECT_EQ(Word(out, kClockTable + 8), 16633);
}

// 128.01 MHz has no float f with f * 100 == 12801 exactly, so it cannot be
// handed back as "unchanged": the library sets the clock again (the board's
// PLL reference divider lets it find dividers), and the clock word must
// still come out the same.
TEST(VrxflashEdit, AClockNoFloatCarriesExactlyKeepsItsClockWord) {
  const EditableImage e = MakeEditableImage(12801);
  // The added board line loads PLL register 0x28, which holds the reference divider the library
  // needs to work out a clock.
  CliBoard board(SampleImage("sample-7a10.rom"), "pll 0x28 0x0000000C");
  board.WriteFile(board.Path("e.rom"), e.bytes);
  const CliResult r = board.Run({"edit", "e.rom", "out.rom"});
  // The warning is expected together with success: the user is told about the clock, yet the
  // command must not fail.
  EXPECT_TRUE(Contains(r.err, "warning: the image's memory clock (128.01 MHz)")) << r.err;
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Word(CliBoard::ReadFile(board.Path("out.rom")), kClockTable + 8), 12801);
}

TEST(VrxflashEdit, GivenValuesLandAndTheRestStays) {
  const EditableImage e = MakeEditableImage();
  CliBoard board(SampleImage("sample-7a10.rom"));
  board.WriteFile(board.Path("e.rom"), e.bytes);
  // Both spellings are used, --flag=value and --flag value. The dotted bytes start at header + 2,
  // so the 5 lands at header + 3.
  const CliResult r = board.Run({"edit", "e.rom", "out.rom", "--part-number=113-7A100-555",
                                 "--header-bytes", "1.5.3.4", "--header-word-30", "0x3003",
                                 "--multimedia", "00,11,22,33,44,55,66,77,88,99,aa,bb"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<uint8_t> out = CliBoard::ReadFile(board.Path("out.rom"));
  EXPECT_EQ(PartNumberAt(out), "113-7A100-555");
  EXPECT_EQ(out[kHeader + 3], 5);
  EXPECT_EQ(out[kHeader + 2], e.bytes[kHeader + 2]);
  EXPECT_EQ(Word(out, kHeader + 30), 0x3003);
  EXPECT_EQ(Word(out, kHeader + 28), Word(e.bytes, kHeader + 28));
  // The table's place is read from the input's header; the edit fills the table where it stands,
  // so the same offset serves for the output.
  const uint32_t multimedia = Word(e.bytes, kHeader + header::kMultimedia);
  // Twelve bytes, from 0x00 for j = 0 up to 0xBB for j = 11.
  for (uint32_t j = 0; j < 12; ++j) EXPECT_EQ(out[multimedia + j], 0x11 * j) << j;
  EXPECT_EQ(Word(out, kClockTable + 8), 16633);
}

TEST(VrxflashEdit, RegisterNamesReachTheirTableEntriesOnly) {
  const EditableImage e = MakeEditableImage();
  CliBoard board(SampleImage("sample-7a10.rom"));
  board.WriteFile(board.Path("e.rom"), e.bytes);
  // The PLL name in capitals must find the entry that tables lists as pll-0x01. --apply-registers
  // has to be there, as --register without it is a usage error.
  const CliResult r =
      board.Run({"edit", "e.rom", "out.rom", "--register", "reg-0x144=0x12345678", "--register",
                 "PLL-0x01=0x1234", "--apply-registers", "1"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<uint8_t> out = CliBoard::ReadFile(board.Path("out.rom"));
  const uint32_t first = static_cast<uint32_t>(e.at.first);
  const uint32_t pll = static_cast<uint32_t>(e.at.pll);
  // A register entry takes six bytes, a 2-byte address and a 4-byte value, so the values sit at 2
  // and at 6 + 2 = 8.
  EXPECT_EQ(Dword(out, first + 2), 0x12345678u);  // 0x144
  EXPECT_EQ(Dword(out, first + 8), 0xA140u);      // 0x140: not given, kept
  // PLL entries take five bytes, a 1-byte index before the value, so the values are at 1 and at 5
  // + 1 = 6. An unchanged 0xB0C shows that the write to the first entry did not spill into the
  // second.
  EXPECT_EQ(Dword(out, pll + 1), 0x1234u);        // PLL 0x01
  EXPECT_EQ(Dword(out, pll + 6), 0xB0Cu);         // PLL 0x0C: kept
}

}  // namespace
}  // namespace vrx::test
