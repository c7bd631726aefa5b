// A file holding more than its first image (a second option-ROM image, as
// multi-image ROMs carry, or other data): an edit changes the first image
// alone, and every byte after it reaches the saved copy, and the part in a
// flash with edits, exactly as the file holds it.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "edit_fixture.h"
#include "support/multi_image.h"
#include "support/sim_fixture.h"

namespace vrx::test {
namespace {

// Family G boards; rom_type 4 with a parallel part takes the parallel path.
const char* const kSerialBoard =
    "vendor_id 0x1E5A\ndevice_id 0x7A20\nrom_type 11\nflash st-m25p10\nprotect on\n"
    "timing none\npll 0x28 0x0000000C\n";
const char* const kParallelBoard =
    "vendor_id 0x1E5A\ndevice_id 0x7A20\nrom_type 4\nflash sst39sf010a\nprotect on\n"
    "timing none\npll 0x28 0x0000000C\n";

// The request of every case: header word 28 set to 0x1111.
std::unique_ptr<DiagRequest> Word28Edit(const EditFixture& f, int16_t operation) {
  auto request = UnchangedEdit(f, operation);
  request->new_header_word_28 = 0x1111;
  return request;
}

// The first image as the edit must leave it, checked from the format.
void ExpectEditedFirstImage(const std::vector<uint8_t>& first, const EditFixture& original) {
  EditFixture expected = original;
  expected.recipe.text_50 = kEditDate;
  expected.recipe.header_word_28 = 0x1111;
  std::vector<uint8_t> want = BuildImage(expected, false).bytes;
  want[0x76] = 0x11, want[0x77] = 0x11;  // family G keeps its mirror of word 28 here
  EXPECT_TRUE(RecordIsValid(first));
  EXPECT_EQ(FirstDifference(first, WithRecordOf(want, first)), "");
}

// A board whose clock shows the edit date the expected images carry.
class EditBoard : public SimBoard {
 public:
  EditBoard(const char* lines, const std::vector<uint8_t>& rom)
      : SimBoard(SimBoardSetup{lines, rom, std::nullopt}) {
    base().local_time = EditTime();
  }
};

TEST(EditKeepsTheRestOfTheFile, SavedCopyHoldsEveryByteAfterTheFirstImage) {
  const EditFixture f = DefaultFixture();
  const std::vector<uint8_t> first = BuildImage(f).bytes;
  const uint32_t length = f.recipe.length;
  struct Case {
    const char* name;
    std::vector<uint8_t> rest;
  } cases[] = {
      {"a 16 KiB second image", SecondImage(0x4000, 1)},
      {"one byte", {0x00}},
      {"up to 128 KiB", SecondImage(0x20000 - length, 2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EditBoard board(kSerialBoard, first);
    ASSERT_TRUE(board.ok()) << board.error();
    const std::vector<uint8_t> file = Joined(first, c.rest);
    board.WriteFile("source.rom", file);
    auto request = Word28Edit(f, 3);
    std::strcpy(request->source_path, board.Path("source.rom").c_str());
    std::strcpy(request->image_path, board.Path("edited.rom").c_str());
    auto reply = NewReply();
    ASSERT_EQ(board.Run(*request, *reply), 0) << reply->message;

    const std::vector<uint8_t> saved =
        board.ReadFile("edited.rom").value_or(std::vector<uint8_t>{});
    ASSERT_EQ(saved.size(), file.size());
    ExpectEditedFirstImage(Slice(saved, 0, length), f);
    EXPECT_EQ(Slice(saved, length, c.rest.size()), c.rest);
    // The information block is the first image's.
    EXPECT_EQ(reply->file_info.image_length, length);
    EXPECT_EQ(reply->file_info.header_word_28, 0x1111);
  }
}

TEST(EditKeepsTheRestOfTheFile, AFileLongerThan128KiBIsRefused) {
  const EditFixture f = DefaultFixture();
  EditBoard board(kSerialBoard, BuildImage(f).bytes);
  ASSERT_TRUE(board.ok()) << board.error();
  board.WriteFile("source.rom",
                  Joined(BuildImage(f).bytes, SecondImage(0x20000 - f.recipe.length + 1, 3)));
  auto request = Word28Edit(f, 3);
  std::strcpy(request->source_path, board.Path("source.rom").c_str());
  std::strcpy(request->image_path, board.Path("edited.rom").c_str());
  auto reply = NewReply();
  EXPECT_EQ(board.Run(*request, *reply), 1);
  EXPECT_EQ(std::string(reply->message),
            "\"" + board.Path("source.rom") +
                "\" holds more than 131072 bytes, more than the largest flash part: an edited "
                "copy could not hold all of it. Nothing was saved.");
  EXPECT_FALSE(std::filesystem::exists(board.Path("edited.rom")));
}

// Operation 2 with source 0: the part must end up with the file's second
// image, not with the one it held (nor erased bytes in its place).
TEST(EditKeepsTheRestOfTheFile, FlashWithEditsProgramsTheFilesSecondImage) {
  const EditFixture f = DefaultFixture();
  const uint32_t length = f.recipe.length;
  EditFixture old = f;
  old.recipe.text_50 = "2025/12/31 23:59";
  const std::vector<uint8_t> old_second = SecondImage(0x4000, 4);
  const std::vector<uint8_t> new_second = SecondImage(0x4000, 5);
  for (const char* lines : {kSerialBoard, kParallelBoard}) {
    SCOPED_TRACE(lines);
    EditBoard board(lines, Joined(BuildImage(old).bytes, old_second));
    ASSERT_TRUE(board.ok()) << board.error();
    board.WriteFile("image.rom", Joined(BuildImage(f).bytes, new_second));
    auto request = Word28Edit(f, 2);
    std::strcpy(request->image_path, board.Path("image.rom").c_str());
    auto reply = NewReply();
    ASSERT_EQ(board.Run(*request, *reply), 0) << reply->message;

    const std::vector<uint8_t> part = board.PartContents();
    ExpectEditedFirstImage(Slice(part, 0, length), f);
    EXPECT_EQ(Slice(part, length, new_second.size()), new_second);
    EXPECT_EQ(Slice(part, length + new_second.size(), part.size()),
              std::vector<uint8_t>(part.size() - length - new_second.size(), 0xFF));
    EXPECT_NE(std::string(reply->message)
                  .find("16384 bytes after the image written from the file and verified.\n"),
              std::string::npos)
        << reply->message;
  }
}

}  // namespace
}  // namespace vrx::test
