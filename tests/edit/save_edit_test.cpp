// Operation 3 with an image file as source, end to end on a simulated family
// G board: the saved file is checked byte for byte against an image built
// from the format with the requested edits, its record by the record format.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "edit_fixture.h"
#include "support/sim_fixture.h"

namespace vrx::test {
namespace {

// Family G (device 0x7A20): mirror words at 0x76/0x78, wide-range PLL, and a
// post-divider code adjustment even with register 0x158 reading 0.
const char* const kFamilyGBoard =
    "vendor_id 0x1E5A\ndevice_id 0x7A20\nrom_type 11\nflash st-m25p10\nprotect on\n"
    "pll 0x28 0x0000000C\nreg 0x158 0x00000000\n";
const char* const kFamilyABoard =
    "vendor_id 0x1E5A\ndevice_id 0x7A10\nrom_type 11\nflash st-m25p10\nprotect on\n"
    "pll 0x28 0x0000000C\n";

class EditBoard {
 public:
  explicit EditBoard(const char* board_text = kFamilyGBoard)
      : board_(SimBoardSetup{board_text, BuildImage(DefaultFixture()).bytes, std::nullopt}) {
    board_.base().local_time = EditTime();
  }
  SimBoard& board() { return board_; }

  // Saves an edited copy of `source`; the reply and the saved file (empty
  // when none was written).
  int16_t Save(const std::vector<uint8_t>& source, DiagRequest& request, DiagReply& reply,
               std::vector<uint8_t>& saved) {
    std::filesystem::remove(board_.Path("edited.rom"));
    board_.WriteFile("source.rom", source);
    std::strcpy(request.source_path, board_.Path("source.rom").c_str());
    std::strcpy(request.image_path, board_.Path("edited.rom").c_str());
    const int16_t status = board_.Run(request, reply);
    saved = board_.ReadFile("edited.rom").value_or(std::vector<uint8_t>{});
    return status;
  }

  std::string SavedPrefix() {
    return "Edited ROM Image saved to file \"" + board_.Path("edited.rom") +
           "\" and to Buffer InfoBox.\n";
  }

 private:
  SimBoard board_;
};

void SetRegisterValues(DiagRequest& r) {
  const uint32_t values[30] = {
      0xE1440001, 0xBAD00001, 0xE1400002, 0xE1540003, 0xE1780004, 0xE17C0005,
      0xE1800006, 0xE1840007, 0xE18C0008, 0xBAD00009, 0xBAD0000A, 0xE158000B,
      0xBAD0000C, 0xF00A0013, 0xE10B000E, 0x000000D5, 0xE10D0010, 0xE10E0011,
      0xE10A0012, 0xE10F0013, 0,          0xF00F0021, 0xF0100022, 0x77665544,
      0xBAD00024, 0,          0,          0,          0,          0xF0010029};
  std::memcpy(r.register_values, values, sizeof values);
}

// What the values above do to the fixture's tables when applied to an image
// of the standard kind, with no clock edit.
void ExpectStandardRegisterEdits(EditFixture& f, bool indirect) {
  f.reg_values = {{0x144, 0xE1440001}, {0x140, 0xE1400002}, {0x178, 0xE1780004},
                  {0x17C, 0xE17C0005}, {0x180, 0xE1800006}, {0x184, 0xE1840007},
                  {0x18C, 0xE18C0008}, {0x158, 0xE158000B},
                  // The masked write's AND mask 0xFFFF00FF leaves lane 1 to the
                  // table: 0xE1540003 with lane 1 = 0xA3 from 0x5152A353.
                  {0x154, 0xE154A303}};
  if (indirect) f.reg_values[0x1FC] = 0x000000D5;
  // 0x11: the masked write (lane 1, AND 0x0F, OR 0x50) turns 0x00AB1234 into
  // 0x00AB5234; the difference 0xFFFFC000 inverts to 0x00003FFF, so lanes 0
  // and 1 come from the table value and lanes 2 and 3 from 0x77665544.
  f.pll_values = {{0x01, 0xF0010029}, {0x0A, 0xF00A0013}, {0x0F, 0xF00F0021},
                  {0x10, 0xF0100022}, {0x11, 0x77661234}};
}

TEST(SaveEditedImage, AppliesEveryEditAndSealsTheCopy) {
  EditBoard b;
  ASSERT_TRUE(b.board().ok()) << b.board().error();
  const EditFixture original = DefaultFixture();
  const BuiltImage source = BuildImage(original);

  auto request = UnchangedEdit(original, 3);
  std::strcpy(request->new_part_number, "113-7A200-201");
  const uint8_t bytes[4] = {0x21, 0x02, 0x00, 98};  // 98 is the highest accepted
  std::memcpy(request->new_header_bytes, bytes, 4);
  request->new_header_word_28 = 0x2811;
  request->new_header_word_30 = 0xFFFE;  // accepted; only 0xFFFF is refused
  SetRegisterValues(*request);
  request->apply_registers_2 = 1;
  std::strcpy(request->tv_standard_text, "0x05");
  std::strcpy(request->multimedia_text, "10 22 32 43 54 65 76 87 98 a9 ba ff ");
  request->memory_clock_mhz = 183.0f;
  request->engine_clock_mhz = 200.0f;
  auto reply = NewReply();
  std::vector<uint8_t> saved;
  ASSERT_EQ(b.Save(source.bytes, *request, *reply, saved), 0) << reply->message;

  EditFixture expected = original;
  expected.recipe.part_number_text = "VRX 113-7A200-201 ROM";
  expected.recipe.header_bytes = {0x21, 0x02, 0x00, 98};
  expected.recipe.header_word_28 = 0x2811;
  expected.recipe.header_word_30 = 0xFFFE;
  expected.recipe.tv->standard = 0x05;
  expected.recipe.multimedia[1] = 0x22;
  expected.recipe.multimedia[11] = 0xFF;
  expected.recipe.text_50 = kEditDate;
  expected.recipe.memory_clock = 18300;
  expected.recipe.engine_clock = 20000;
  ExpectStandardRegisterEdits(expected, /*indirect=*/true);
  // Clocks, with reference divider 12 and both references 2700 (10 kHz):
  // memory 18300: p 8 gives fb 325 (too big); p 4 gives fb 162, VCO 72900,
  //   inside 30000..80000: 2700*162*2/(12*4) = 18225 -> 182.25 MHz.
  //   Divider bytes: 0 = (0x1C & 0xC7) | 0x38 (4*18300 >= 55000) = 0x3C,
  //   1 = 162 = 0xA2, 2 = code 3 of p 4, family G adjusts it to 2: 0x23.
  // engine 20000 (rounded): p 8 gives fb 356 (too big); p 4 gives fb 178,
  //   VCO 80100, outside; p 2 gives fb 89, VCO 40050: 2700*89*2/24 = 20025
  //   -> 200.25 MHz. Bytes: 3 = (0x4B & 0xC7) | 0x20 (2*20000 < 55000) =
  //   0x63, 4 = 89 = 0x59, 5 = (0xF5 & 0xF8) | code 2 = 0xF2, 6 stays 0.
  // 0x0A got its register value first, then lanes 1 and 2 from bytes 1, 4.
  expected.pll_values[0x0A] = 0xF059A213;
  expected.pll_values[0x0C] = 0x00006307;
  expected.pll_values[0x0D] = 0x000000F2;
  expected.pll_values[0x0E] = 0x00003C00;
  expected.pll_values[0x12] = 0x55AA2323;
  std::vector<uint8_t> want = BuildImage(expected, /*stamp=*/false).bytes;
  // Family G keeps the copies of words 28 and 30 at 0x76 and 0x78.
  want[0x76] = 0x11, want[0x77] = 0x28, want[0x78] = 0xFE, want[0x79] = 0xFF;

  EXPECT_TRUE(RecordIsValid(saved));
  EXPECT_EQ(FirstDifference(saved, WithRecordOf(want, saved)), "");
  ExpectTables(saved, source, expected);
  EXPECT_EQ(std::string(reply->message),
            b.SavedPrefix() + ExpectedReport(saved) +
                "\nSetting MEMORY clock to: 183.00 MHz  (Actually set to 182.25 MHz)"
                "\nSetting ENGINE clock to: 200.00 MHz  (Actually set to 200.25 MHz)\n");
  EXPECT_STREQ(reply->file_info.part_number, "113-7A200-201");  // the saved image's
  EXPECT_EQ(b.board().context().pll_edit_pass, 0);
}

TEST(SaveEditedImage, HeaderWordsAreMirroredWhereTheFamilyKeepsThem) {
  struct Case {
    const char* board;
    uint32_t mirror_28, mirror_30, untouched;
  } cases[] = {{kFamilyGBoard, 0x76, 0x78, 0x74}, {kFamilyABoard, 0x74, 0x76, 0x78}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mirror_28);
    EditBoard b(c.board);
    ASSERT_TRUE(b.board().ok()) << b.board().error();
    const EditFixture f = DefaultFixture();
    auto request = UnchangedEdit(f, 3);
    request->new_header_word_28 = 0x2899;
    request->new_header_word_30 = 0x3099;
    auto reply = NewReply();
    std::vector<uint8_t> saved;
    ASSERT_EQ(b.Save(BuildImage(f).bytes, *request, *reply, saved), 0) << reply->message;
    EXPECT_EQ(WordAt(saved, f.recipe.header_offset + 28), 0x2899);
    EXPECT_EQ(WordAt(saved, f.recipe.header_offset + 30), 0x3099);
    EXPECT_EQ(WordAt(saved, c.mirror_28), 0x2899);
    EXPECT_EQ(WordAt(saved, c.mirror_30), 0x3099);
    EXPECT_EQ(WordAt(saved, c.untouched), 0);
  }
}

TEST(SaveEditedImage, RegisterEditsFollowTheApplyFlagsAndTheImageKind) {
  EditBoard b;
  ASSERT_TRUE(b.board().ok()) << b.board().error();
  struct Case {
    const char* name;
    const char* config;  // the image's chip configuration text
    uint32_t apply_1, apply_2;
    std::function<void(EditFixture&)> expect;
  } cases[] = {
      {"flags 0", "VRX7A20 N4 DDS1 32M", 0, 0, [](EditFixture&) {}},
      {"flag 1: no indirect registers", "VRX7A20 N4 DDS1 32M", 1, 0,
       [](EditFixture& f) { ExpectStandardRegisterEdits(f, false); }},
      {"flag 2: indirect registers too", "VRX7A20 N4 DDS1 32M", 0, 1,
       [](EditFixture& f) { ExpectStandardRegisterEdits(f, true); }},
      {"alternative kind (family 6)", "VRX7A20 WK6E DGN1 64M", 0, 1,
       [](EditFixture& f) {
         ExpectStandardRegisterEdits(f, true);
         f.reg_values[0x144] = 0xBAD0000C;  // index 12
         f.reg_values[0x178] = 0xBAD0000A;  // index 10
         f.reg_values[0x17C] = 0xBAD00009;  // index 9
         f.reg_values[0x18C] = 0xBAD00001;  // index 1
         f.reg_values.erase(0x180);         // not edited for this kind
         f.reg_values.erase(0x184);
         f.pll_values[0x25] = 0xBAD00024;   // index 24, this kind only
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EditFixture f = DefaultFixture();
    f.recipe.config_text = c.config;
    const BuiltImage source = BuildImage(f);
    auto request = UnchangedEdit(f, 3);
    SetRegisterValues(*request);
    request->apply_registers_1 = c.apply_1;
    request->apply_registers_2 = c.apply_2;
    auto reply = NewReply();
    std::vector<uint8_t> saved;
    ASSERT_EQ(b.Save(source.bytes, *request, *reply, saved), 0) << reply->message;
    EditFixture expected = f;
    c.expect(expected);
    ExpectTables(saved, source, expected);
    EXPECT_TRUE(RecordIsValid(saved));
  }
}

TEST(SaveEditedImage, UnchangedRequestOnlyRestampsTheImage) {
  EditBoard b;
  ASSERT_TRUE(b.board().ok()) << b.board().error();
  EditFixture f = DefaultFixture();
  auto request = UnchangedEdit(f, 3);
  // The same part number in other letters is neither checked nor written.
  std::strcpy(request->new_part_number, "113-7a200-101");
  SetRegisterValues(*request);  // with both apply flags 0
  auto reply = NewReply();
  std::vector<uint8_t> saved;
  ASSERT_EQ(b.Save(BuildImage(f).bytes, *request, *reply, saved), 0) << reply->message;

  f.recipe.text_50 = kEditDate;
  const std::vector<uint8_t> want = BuildImage(f, /*stamp=*/false).bytes;
  EXPECT_TRUE(RecordIsValid(saved));
  EXPECT_EQ(FirstDifference(saved, WithRecordOf(want, saved)), "");
  EXPECT_EQ(std::string(reply->message), b.SavedPrefix() + ExpectedReport(saved));
}

TEST(SaveEditedImage, OneClockEditReportsOnlyItsOwnLine) {
  EditBoard b;
  ASSERT_TRUE(b.board().ok()) << b.board().error();
  struct Case {
    float memory_mhz, engine_mhz;
    uint16_t memory_word, engine_word;
    std::map<uint8_t, uint32_t> pll;
    const char* line;
  } cases[] = {
      // Divider bytes as worked out in AppliesEveryEditAndSealsTheCopy; the
      // engine's bytes stay 0 here and change nothing.
      {183.0f, 183.0f, 18300, 18300,
       {{0x0A, 0x1122A244}, {0x0E, 0x00003C00}, {0x12, 0x55AA2323}},
       "\nSetting MEMORY clock to: 183.00 MHz  (Actually set to 182.25 MHz)"},
      {166.0f, 200.0f, 16600, 20000,
       {{0x0A, 0x11593344}, {0x0C, 0x00006307}, {0x0D, 0x000000F2}},
       "\nSetting ENGINE clock to: 200.00 MHz  (Actually set to 200.25 MHz)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EditFixture f = DefaultFixture();
    const BuiltImage source = BuildImage(f);
    auto request = UnchangedEdit(f, 3);
    request->memory_clock_mhz = c.memory_mhz;
    request->engine_clock_mhz = c.engine_mhz;
    auto reply = NewReply();
    std::vector<uint8_t> saved;
    ASSERT_EQ(b.Save(source.bytes, *request, *reply, saved), 0) << reply->message;
    EXPECT_EQ(std::string(reply->message), b.SavedPrefix() + ExpectedReport(saved) + c.line);
    const uint32_t clock = f.recipe.clock_table_offset;
    EXPECT_EQ(WordAt(saved, clock + 8), c.memory_word);
    EXPECT_EQ(WordAt(saved, clock + 10), c.engine_word);
    f.pll_values = c.pll;
    ExpectTables(saved, source, f);
  }
}

TEST(SaveEditedImage, RefusedEditsWriteNoFile) {
  EditBoard b;
  ASSERT_TRUE(b.board().ok()) << b.board().error();
  const std::string invalid = "Invalid entry!\nPlease see specs for reference.";
  struct Case {
    const char* name;
    std::function<void(EditFixture&)> image;
    std::function<void(DiagRequest&)> edit;
    std::string message;
    uint32_t damage_at = 0;  // non-zero: this byte of the stamped image is changed
  } cases[] = {
      {"part number without 113-/133-", [](EditFixture&) {},
       [](DiagRequest& r) { std::strcpy(r.new_part_number, "114-7A200-201"); },
       "Invalid entry!\n\nBIOS partnumber format:\n     \"113-xxxxxxxxx\" for VRX \n     "
       "\"133-xxxxxxxxx\" for AIBs."},
      {"no part-number space", [](EditFixture& f) { f.recipe.part_number_text = "VRX 7A200 ROM"; },
       [](DiagRequest& r) { std::strcpy(r.new_part_number, "133-7A200-201"); },
       "Can't update BIOS P/N! No space allocated for BIOS P/N."},
      {"header byte 99", [](EditFixture&) {}, [](DiagRequest& r) { r.new_header_bytes[3] = 99; },
       invalid},
      {"header byte 0", [](EditFixture&) {}, [](DiagRequest& r) { r.new_header_bytes[0] = 0; },
       invalid},
      {"word 28 0xFFFF", [](EditFixture&) {}, [](DiagRequest& r) { r.new_header_word_28 = 0xFFFF; },
       invalid},
      {"word 30 0", [](EditFixture&) {}, [](DiagRequest& r) { r.new_header_word_30 = 0; }, invalid},
      {"damaged record", [](EditFixture&) {}, [](DiagRequest&) {}, "\n\nChecksum error!!!", 0x2000},
      {"PLL block revision 17", [](EditFixture& f) { f.pll_revision = 17; }, [](DiagRequest&) {},
       "Wrong revision of PLL init block!\n", 0},
      // 1 MHz: the feedback divider would be 1.78, 0.89 or 0.44.
      {"memory clock without divider", [](EditFixture&) {},
       [](DiagRequest& r) { r.memory_clock_mhz = 1.0f; },
       "Can't set MEMORY clock to 1.00 MHz: no PLL divider gives this clock.\n"},
      {"engine reference 0", [](EditFixture& f) { f.recipe.engine_reference = 0; },
       [](DiagRequest& r) { r.engine_clock_mhz = 200.0f; },
       "Can't set ENGINE clock to 200.00 MHz: no PLL divider gives this clock.\n"},
      // With a 200 MHz reference p 2 would give fb 42, but 70000 does not fit
      // the clock table's 16-bit word.
      {"memory clock beyond the table word", [](EditFixture& f) { f.recipe.memory_reference = 20000; },
       [](DiagRequest& r) { r.memory_clock_mhz = 700.0f; },
       "Can't set MEMORY clock to 700.00 MHz: no PLL divider gives this clock.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EditFixture f = DefaultFixture();
    c.image(f);
    BuiltImage source = BuildImage(f);
    if (c.damage_at) source.bytes[c.damage_at] ^= 0x01;
    auto request = UnchangedEdit(f, 3);
    SetRegisterValues(*request);
    request->apply_registers_2 = 1;  // a register pass runs before most refusals
    c.edit(*request);
    auto reply = NewReply();
    std::vector<uint8_t> saved;
    EXPECT_EQ(b.Save(source.bytes, *request, *reply, saved), 1);
    EXPECT_EQ(std::string(reply->message), c.message);
    EXPECT_FALSE(std::filesystem::exists(b.board().Path("edited.rom")));
    EXPECT_EQ(b.board().context().pll_edit_pass, 0);
  }
}

}  // namespace
}  // namespace vrx::test
