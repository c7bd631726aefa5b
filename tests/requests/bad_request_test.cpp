// Requests a careless or hostile host can make: texts without terminators,
// paths that fill their field, operation codes outside 0..4, missing
// records, a huge configuration file and image files of odd sizes. Each is
// answered with a status and a terminated text, and nothing is lost.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "builders/image_builder.h"
#include "builders/table_builder.h"
#include "core/text.h"
#include "entry/diag_call.h"
#include "support/sim_fixture.h"

namespace vrx::test {
namespace {

// The board text shared by the tests here; the configuration test below expects its flash
// interface to be reported as Serial.
const char* kSerialBoard = "rom_type 11\nflash st-m25p10\ntiming none\n";

// The tables go in before FixChecksum, because changing bytes after it would leave the checksum
// wrong.
std::vector<uint8_t> Image(const std::string& text) {
  ImageRecipe recipe;
  recipe.text_50 = text;
  ImageBuilder builder(recipe);
  PlaceInitTables(builder, InitTablesLayout{});
  builder.FixChecksum();
  return builder.Bytes();
}
// kRom is what the simulated part holds at the start and kFile what an image file offers. They
// differ in their 16-character text, so comparing the part with either tells whether it was
// programmed.
const std::vector<uint8_t> kRom = Image("2025/01/01 ROM  ");
const std::vector<uint8_t> kFile = Image("2026/02/02 FILE ");

std::string Message(const DiagReply& reply) {
  // strnlen stops at the end of the field, so a reply without a terminator can still be printed in
  // a failure message.
  return std::string(reply.message, strnlen(reply.message, sizeof reply.message));
}
bool Terminated(const DiagReply& reply) {
  return std::memchr(reply.message, 0, sizeof reply.message) != nullptr;
}

// The exact refusal expected for a path field that has no NUL in its 1024 bytes.
std::string kNoEnd(const char* field) {
  return std::string("The request's ") + field +
         " has no terminating NUL within its 1024 bytes; no file was opened.";
}

// An operation code with the source value that selects its variant: a save with source 1 takes the
// ROM, while one with source 0 reads the file in source_path.
struct Op {
  int16_t code;
  int16_t source;
};
const Op kOps[] = {{0, 0}, {1, 0}, {2, 1}, {2, 0}, {3, 1}, {3, 0}, {4, 0}};

TEST(UnterminatedTexts, EveryOperationStaysInsideTheFields) {
  for (const Op& op : kOps) {
    SCOPED_TRACE("operation " + std::to_string(op.code) + " source " + std::to_string(op.source));
    // A new board for each operation, so that no operation starts from what an earlier one left in
    // the part.
    SimBoard board({kSerialBoard, kRom, std::nullopt});
    ASSERT_TRUE(board.ok()) << board.error();
    auto request = NewRequest(op.code);
    request->source = op.source;
    // The full size of each field is filled, so no terminator is left and reading on would run
    // into the next field.
    std::memset(request->image_path, 'A', sizeof request->image_path);
    std::memset(request->source_path, 'B', sizeof request->source_path);
    std::memset(request->new_part_number, '1', sizeof request->new_part_number);
    std::memset(request->tv_standard_text, 'C', sizeof request->tv_standard_text);
    std::memset(request->multimedia_text, 'D', sizeof request->multimedia_text);
    // A byte copy taken before the call; the comparison after it shows whether the call wrote to
    // the caller's request.
    const std::vector<uint8_t> sent(reinterpret_cast<uint8_t*>(request.get()),
                                    reinterpret_cast<uint8_t*>(request.get()) + sizeof *request);
    auto reply = NewReply();

    const int16_t status = board.Run(*request, *reply);
    // A path without an end is refused before any file is opened; detect
    // reads no path and succeeds.
    EXPECT_EQ(status, op.code == 1 ? 0 : 1) << Message(*reply);
    EXPECT_TRUE(Terminated(*reply));
    // Both paths lack a terminator, yet image_path is the one named, even for the save that also
    // reads source_path: it is checked first.
    if (op.code != 1) { EXPECT_EQ(Message(*reply), kNoEnd("image_path")); }
    // The device is identified even when the request is refused.
    EXPECT_EQ(reply->device_id, 0x7A10);
    EXPECT_EQ(std::memcmp(sent.data(), request.get(), sent.size()), 0) << "the request was written";
    // The part is 0x20000 bytes, and those past the image must still read 0xFF.
    EXPECT_EQ(board.PartContents(), [] {
      std::vector<uint8_t> part(0x20000, 0xFF);
      std::copy(kRom.begin(), kRom.end(), part.begin());
      return part;
    }());
  }
}

// A directory chain inside `base` whose file path is exactly `length`
// characters long.
std::string PathOfLength(const std::string& base, std::size_t length) {
  namespace fs = std::filesystem;
  // Each round adds a slash and 199 characters until at most 201 are missing; the slash and a file
  // name of 1 to 200 characters fill the rest, short enough for a single path component. With a
  // base of 40 characters and a length of 1023, four directories reach 840, the slash makes 841,
  // and 182 letters complete it. The base must be at least two characters shorter than length, or
  // the unsigned subtraction wraps.
  std::string path = base;
  fs::create_directory(path);
  while (length - path.size() > 201) {
    path += "/" + std::string(199, 'd');
    fs::create_directory(path);
  }
  path += "/";
  path += std::string(length - path.size(), 'f');
  return path;
}

TEST(LongPaths, PathsOf1023CharactersAreUsedWhole) {
  SimBoard board({kSerialBoard, kRom, std::nullopt});
  ASSERT_TRUE(board.ok()) << board.error();
  // 1023 characters are the most a 1024-byte field can hold together with its terminator.
  const std::string image = PathOfLength(board.Path("in"), 1023);
  const std::string saved = PathOfLength(board.Path("out"), 1023);
  ASSERT_EQ(image.size(), 1023u);
  {
    std::filesystem::create_directories(std::filesystem::path(image).parent_path());
    std::filesystem::create_directories(std::filesystem::path(saved).parent_path());
  }
  ASSERT_TRUE(ImageBuilder(ImageRecipe{}).WriteFile(image));

  auto load = NewRequest(0);
  SetText(load->image_path, image);
  auto reply = NewReply();
  EXPECT_EQ(board.Run(*load, *reply), 0) << Message(*reply);
  EXPECT_EQ(std::string(reply->file_path), image);

  auto save = NewRequest(3);
  // Source 1 saves the ROM itself, so source_path can stay unset.
  save->source = 1;
  SetText(save->image_path, saved);
  reply = NewReply();
  EXPECT_EQ(board.Run(*save, *reply), 0) << Message(*reply);
  EXPECT_EQ(std::string(reply->file_path), saved);
  EXPECT_TRUE(std::filesystem::exists(saved));
  // The path is quoted in the message: 1023 characters of it do not fit,
  // the text is cut and still terminated.
  EXPECT_TRUE(Terminated(*reply));
}

// A full field whose first 1023 bytes name an existing file: cut at its
// last byte it would name that file.
TEST(LongPaths, APathFillingItsFieldIsNeverCutToAnotherFile) {
  SimBoard board({kSerialBoard, kRom, std::nullopt});
  ASSERT_TRUE(board.ok()) << board.error();
  // This file exists, so a path wrongly cut to 1023 bytes would open it and the call would
  // succeed. The one at the other path does not exist, so a save to its cut name would be noticed
  // as a new file.
  const std::string cut = PathOfLength(board.Path("in"), 1023);
  std::filesystem::create_directories(std::filesystem::path(cut).parent_path());
  ASSERT_TRUE(ImageBuilder(ImageRecipe{}).WriteFile(cut));
  const std::string other = PathOfLength(board.Path("out"), 1023);
  std::filesystem::create_directories(std::filesystem::path(other).parent_path());

  struct Case {
    // The strings are held by reference, so cut, other and none must outlive the table. An empty
    // string means that the field is not to be overfilled.
    Op op;
    const std::string& image;
    const std::string& source;
    const char* field;  // null: the call goes on
  };
  const std::string none;
  const Case cases[] = {{{0, 0}, cut, none, "image_path"}, {{2, 1}, cut, none, "image_path"},
                        {{2, 0}, cut, none, "image_path"}, {{4, 0}, cut, none, "image_path"},
                        {{3, 1}, other, none, "image_path"}, {{3, 0}, other, cut, "image_path"},
                        // only the image path is too long; the source is the file
                        {{3, 0}, none, cut, "source_path"},
                        // a save of the ROM does not read source_path
                        {{3, 1}, none, cut, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE("operation " + std::to_string(c.op.code) + " source " +
                 std::to_string(c.op.source) + (c.field ? std::string(" ") + c.field : ""));
    auto request = NewRequest(c.op.code);
    request->source = c.op.source;
    // The path must be exactly 1023 characters: they take bytes 0 to 1022, and the x takes the
    // last, leaving no NUL. The array reference makes the compiler accept only fields of 1024
    // bytes.
    const auto fill = [](char (&field)[1024], const std::string& path) {
      std::memcpy(field, path.data(), path.size());
      field[1023] = 'x';  // the byte where the terminator would have been
    };
    if (!c.image.empty()) fill(request->image_path, c.image);
    else SetText(request->image_path, board.Path("saved.rom"));
    if (!c.source.empty()) fill(request->source_path, c.source);
    auto reply = NewReply();
    const int16_t status = board.Run(*request, *reply);
    if (c.field) {
      EXPECT_EQ(status, 1);
      EXPECT_EQ(Message(*reply), kNoEnd(c.field));
      EXPECT_FALSE(std::filesystem::exists(other));
      EXPECT_FALSE(std::filesystem::exists(board.Path("saved.rom")));
    } else {
      EXPECT_EQ(status, 0) << Message(*reply);
      EXPECT_TRUE(std::filesystem::exists(board.Path("saved.rom")));
    }
    std::vector<uint8_t> part = board.PartContents();
    // The part is longer than the image, so it is cut to the image's size before the two are
    // compared.
    part.resize(kRom.size());
    EXPECT_EQ(part, kRom) << Message(*reply);
  }
}

// The 65536 codes in eight slices, so that the slices can run side by side.
class OperationCodes : public ::testing::TestWithParam<int32_t> {};

TEST_P(OperationCodes, EveryCodeOutside0To4RunsNothing) {
  // Slice 0 covers -32768 to -24577, slice 4 covers 0 to 8191 and slice 7 ends at 32767. The loop
  // counts in 32 bits because a 16-bit counter could not step past 32767.
  const int32_t first = -32768 + GetParam() * 8192;
  // Not persisted: writing the ROM file back after each of 8192 calls
  // would cost more than the calls.
  SimBoard board({std::string(kSerialBoard) + "persist 0\n", kRom,
                  "asic_sf 7A10 FFF0 VRX-SF FFFF 0 0\nrom B5BF SST39SF010A 20000 0\n"});
  ASSERT_TRUE(board.ok()) << board.error();
  auto request = NewRequest(0);
  auto reply = NewReply();
  int wrong = 0;
  // Stops after five wrong codes, so that a general failure does not print thousands of messages.
  for (int32_t code = first; code < first + 8192 && wrong < 5; ++code) {
    if (code >= 0 && code <= 4) continue;
    request->operation = static_cast<int16_t>(code);
    // Message and device are set again before each call: the message must come back as the host
    // left it, while the device id must be filled in anew. An unknown code still returns 0.
    SetText(reply->message, "host text");
    reply->device_id = 0;
    const int16_t status = board.Run(*request, *reply);
    if (status != 0 || Message(*reply) != "host text" || reply->device_id != 0x7A10) {
      ADD_FAILURE() << "operation " << code << ": status " << status << ", \"" << Message(*reply)
                    << "\", device " << reply->device_id;
      ++wrong;
    }
  }
  // One look at the part after the whole slice is enough, as a write by any of the calls would
  // still show.
  std::vector<uint8_t> part = board.PartContents();
  part.resize(kRom.size());
  EXPECT_EQ(part, kRom);
}

INSTANTIATE_TEST_SUITE_P(Slices, OperationCodes, ::testing::Range(0, 8));

TEST(MissingRecords, NullRequestOrReplyIsAnsweredWithoutACrash) {
  SimBoard board({kSerialBoard, kRom, std::nullopt});
  ASSERT_TRUE(board.ok()) << board.error();
  auto reply = NewReply();
  // A missing request gives status 2, with a text when there is a reply to hold it.
  EXPECT_EQ(RunDiag(board.context(), nullptr, nullptr, reply.get()), 2);
  EXPECT_FALSE(Message(*reply).empty());
  EXPECT_EQ(RunDiag(board.context(), nullptr, nullptr, nullptr), 2);

  ASSERT_TRUE(board.WriteFile("image.rom", kFile));
  // The operations share one board and run in table order, so the two flashes leave kFile in the
  // part for the check after the loop.
  for (const Op& op : kOps) {
    auto request = NewRequest(op.code);
    request->source = op.source;
    // A save gets a name of its own; otherwise it would write over the image that the other
    // operations read.
    SetText(request->image_path, board.Path(op.code == 3 ? "saved.rom" : "image.rom"));
    SetText(request->source_path, board.Path("image.rom"));
    const int16_t status = RunDiag(board.context(), nullptr, request.get(), nullptr);
    EXPECT_GE(status, 0);
    EXPECT_LE(status, 2);
  }
  // The flash without a reply still programmed and verified the file.
  std::vector<uint8_t> part = board.PartContents();
  part.resize(kFile.size());
  EXPECT_EQ(part, kFile);
}

TEST(HugeConfiguration, TenMegabytesAreReadToTheEnd) {
  const std::string head = SampleConfigText();
  struct Case {
    const char* name;
    std::string config;
  };
  // Each line is 94 characters long, so the loop stops after 111551 lines, just past 10 MiB.
  std::string lines;
  while (lines.size() < 10u << 20) lines += "junk_keyword 1 2 3 4 5 6 7 8 9 ; " + std::string(60, 'x') + "\n";
  const std::string one_token(10u << 20, 'T');
  // The bulk comes after, before and inside the entry lines, and once ends the file without a line
  // end. Detect has to succeed each time.
  const Case cases[] = {
      {"many lines after the entries", head + lines},
      {"one 10 MB token before the entries", one_token + "\n" + head},
      {"a 10 MB token without a line end after them", head + one_token},
      {"10 MB of one entry line", head + "asic 7A10 FFF0 " + one_token + " FFFF 0 0\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SimBoard board({kSerialBoard, kRom, c.config});
    ASSERT_TRUE(board.ok()) << board.error();
    auto request = NewRequest(1);
    auto reply = NewReply();
    EXPECT_EQ(board.Run(*request, *reply), 0) << Message(*reply);
    EXPECT_EQ(std::string(reply->flash_interface), "Serial");
  }
}

TEST(OddImageSizes, EmptyOneByteAndOversizedFiles) {
  std::vector<uint8_t> oversized = kFile;
  // 0x20001 bytes are one more than the part holds. The file still starts with a complete image,
  // so its size is the only thing wrong with it.
  oversized.resize(0x20001, 0x5A);
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
  };
  const Case cases[] = {{"0 bytes", {}}, {"1 byte", {0x55}}, {"128 KiB + 1", oversized}};
  for (const Case& c : cases) {
    for (const Op& op : kOps) {
      if (op.code == 1 || (op.code == 3 && op.source == 1)) continue;  // no image file
      SCOPED_TRACE(std::string(c.name) + ", operation " + std::to_string(op.code) + " source " +
                   std::to_string(op.source));
      SimBoard board({kSerialBoard, kRom, std::nullopt});
      ASSERT_TRUE(board.ok()) << board.error();
      ASSERT_TRUE(board.WriteFile("image.rom", c.file));
      auto request = NewRequest(op.code);
      request->source = op.source;
      SetText(request->image_path, board.Path(op.code == 3 ? "saved.rom" : "image.rom"));
      SetText(request->source_path, board.Path("image.rom"));
      auto reply = NewReply();

      const int16_t status = board.Run(*request, *reply);
      EXPECT_TRUE(Terminated(*reply));
      // Files of 0 and 1 byte are too short to be an image, and each operation that reads one must
      // refuse it with a text.
      const bool image = c.file.size() > 1;
      if (!image) {
        EXPECT_EQ(status, 1) << Message(*reply);
        EXPECT_FALSE(Message(*reply).empty());
      }
      std::vector<uint8_t> part = board.PartContents();
      part.resize(kRom.size());
      // No file changes the ROM: a flash refuses a file longer than the part.
      EXPECT_EQ(part, kRom) << Message(*reply);
      // The oversized file can be loaded but not flashed. For the save and for operation 4 its
      // status is left open, and only the terminated text and the unchanged ROM are checked.
      if (image && op.code == 2) { EXPECT_EQ(status, 1) << Message(*reply); }
      if (image && op.code == 0) { EXPECT_EQ(status, 0) << Message(*reply); }
    }
  }
}

}  // namespace
}  // namespace vrx::test
