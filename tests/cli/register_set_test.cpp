// A register named with --register that the chosen register set does not
// write is refused, by edit and by a flash with edit flags, before anything
// is written: the edit would otherwise succeed with the register as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "builders/image_builder.h"
#include "builders/integrity_stamp.h"
#include "builders/table_builder.h"
#include "cli_run.h"

namespace vrx::test {
namespace {

// Builds an image whose init tables write a few known registers, runs vrxflash on it through a
// CliBoard, and judges the run by its exit status, its messages and the files it leaves. MakeImage
// returns the bytes with the offsets of two register values, so the test that expects success can
// read them back from the output with Dword. The refusal tests look for message fragments with
// Contains and for no output, backup or ROM change.
uint32_t Dword(const std::vector<uint8_t>& v, uint32_t at) {
  // Little-endian: bytes 34 12 00 00 give 0x1234. The top byte is cast first because it would
  // promote to int, where 0x80 or more shifted by 24 does not fit.
  return v.at(at) | v.at(at + 1) << 8 | v.at(at + 2) << 16 | static_cast<uint32_t>(v.at(at + 3)) << 24;
}

// The 1st init block writes 0x144 directly and the indirect register 0x10C
// (its index to 0x1F8, then its value to the data register 0x1FC).
struct Image {
  std::vector<uint8_t> bytes;
  // Byte offset in the image of the dword written to 0x144, not the dword itself.
  uint32_t reg_144_value = 0;
  uint32_t reg_10c_value = 0;
};

Image MakeImage() {
  ImageBuilder image{ImageRecipe{}};
  InitTablesLayout tables;
  tables.first = RegisterTable(
      {RegWrite(0x144, 0xA144), RegWrite(0x1F8, 0x10C), RegWrite(0x1FC, 0x44)});
  tables.pll = PllBlock({PllWrite(0x01, 0xB01)});
  const InitTablesAt at = PlaceInitTables(image, tables);
  // Must come before Bytes() is copied out, as the stamp below works on that copy.
  image.SetHeaderWord(header::kIntegrityRecord, 0x1E00);
  Image out;
  out.bytes = image.Bytes();
  // EXPECT, not ASSERT: a fatal assertion returns without a value, which a function returning
  // Image cannot do.
  EXPECT_TRUE(StampIntegrityRecord(out.bytes, static_cast<uint32_t>(out.bytes.size())));
  out.reg_144_value = static_cast<uint32_t>(at.first) + 2;
  // A table entry takes six bytes, a two-byte index and a four-byte value, so the third entry's
  // value is at 2 * 6 + 2 = 14.
  out.reg_10c_value = static_cast<uint32_t>(at.first) + 14;
  return out;
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(RegisterSet, ARegisterTheSetDoesNotWriteIsRefusedAndNothingIsWritten) {
  const Image image = MakeImage();
  CliBoard board(SampleImage("sample-7a10.rom"));
  board.WriteFile(board.Path("e.rom"), image.bytes);
  const struct {
    std::vector<std::string> registers;
    const char* set;
    const char* says;
  } cases[] = {
      {{"reg-0x10c=0x55"}, "1", "register set 1 (--apply-registers 1) does not write the "
                                "indirect registers 0x10A to 0x10F; set 2 does (--apply-registers 2)"},
      // A register the set would write does not carry one it would not.
      {{"reg-0x144=0x1234", "REG-0x10C=0x55"}, "1", "--register REG-0x10C: register set 1"},
      {{"reg-0x10b=0x55"}, "2", "--register reg-0x10b: no register set writes it: the start-up "
                                "tables of e.rom give it no value"},
      {{"reg-0x180=1"}, "1", "--register reg-0x180: no register set writes it"},
      {{"pll-0x0c=1"}, "2", "--register pll-0x0c: no register set writes it"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"edit", "e.rom", "out.rom", "--apply-registers", c.set};
    for (const std::string& r : c.registers) args.insert(args.end(), {"--register", r});
    const CliResult r = board.Run(args);
    EXPECT_EQ(r.status, 1) << c.says << r.err;
    EXPECT_TRUE(Contains(r.err, c.says)) << r.err;
    EXPECT_TRUE(Contains(r.err, "nothing was written")) << r.err;
    // The cases share one board, so an out.rom left by one would fail the later ones too.
    EXPECT_FALSE(std::filesystem::exists(board.Path("out.rom"))) << c.says;
  }
}

TEST(RegisterSet, SetTwoWritesTheIndirectRegister) {
  const Image image = MakeImage();
  CliBoard board(SampleImage("sample-7a10.rom"));
  board.WriteFile(board.Path("e.rom"), image.bytes);
  const CliResult r = board.Run({"edit", "e.rom", "out.rom", "--register", "reg-0x10c=0x55",
                                 "--register", "reg-0x144=0x1234", "--apply-registers", "2"});
  // Fatal, since the offsets below mean nothing without a written out.rom.
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<uint8_t> out = CliBoard::ReadFile(board.Path("out.rom"));
  EXPECT_EQ(Dword(out, image.reg_10c_value), 0x55u);
  EXPECT_EQ(Dword(out, image.reg_144_value), 0x1234u);
}

TEST(RegisterSet, AFlashWithSuchAnEditIsRefusedBeforeTheBackup) {
  const Image image = MakeImage();
  CliBoard board(SampleImage("sample-7a10.rom"));
  // Taken before the run, to show afterwards that the part was not touched.
  const std::vector<uint8_t> rom = board.Rom();
  board.WriteFile(board.Path("e.rom"), image.bytes);
  const CliResult r = board.Run({"flash", "--yes", "--backup", "b.rom", "--register",
                                 "reg-0x10c=0x55", "--apply-registers", "1", "e.rom"});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_TRUE(Contains(r.err, "set 2 does (--apply-registers 2)")) << r.err;
  EXPECT_FALSE(Contains(r.err, "progress:")) << r.err;
  EXPECT_FALSE(std::filesystem::exists(board.Path("b.rom")));
  EXPECT_EQ(board.Rom(), rom);
}

}  // namespace
}  // namespace vrx::test
