// Operation 1 end to end on simulated boards: the part each strap and chip
// is reported as, the protection verdict, the ROM information, and the
// failures, each closing ROM access.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/text.h"
#include "flash/rom_window.h"
#include "flash_boards.h"

namespace vrx::test {
namespace {

constexpr int16_t kDetect = 1;

struct Detected {
  int16_t status;
  std::unique_ptr<DiagReply> reply;
};

Detected Detect(SimBoard& board, void* window = nullptr) {
  auto request = NewRequest(kDetect);
  auto reply = NewReply();
  const int16_t status = board.Run(*request, *reply, window);
  return {status, std::move(reply)};
}

std::vector<uint8_t> Head(const std::vector<uint8_t>& bytes, std::size_t n) {
  return std::vector<uint8_t>(bytes.begin(), bytes.begin() + std::min(n, bytes.size()));
}

void ExpectSampleRomInfo(const DiagReply& reply) {
  const ImageRecipe built;
  EXPECT_EQ(std::string(reply.rom_info.text_50), built.text_50);
  EXPECT_EQ(reply.rom_info.image_length, built.length);
  EXPECT_EQ(reply.rom_info.pcir_device_id, built.device_id);
  EXPECT_EQ(reply.rom_info.header_word_28, built.header_word_28);
}

struct SerialCase {
  int rom_type;
  const char* chip;
  const char* part_name;
  uint32_t capacity;
};

class DetectSerial : public ::testing::TestWithParam<SerialCase> {};

TEST_P(DetectSerial, ReportsTheStrappedPartAsLocked) {
  const SerialCase& c = GetParam();
  const std::vector<uint8_t> image = SampleImage();
  SimBoard board(MakeBoard(BoardText(0x7A10, c.rom_type, c.chip, "protect on\n"), image));
  ASSERT_TRUE(board.ok()) << board.error();

  Detected d = Detect(board);
  EXPECT_EQ(d.status, 0) << d.reply->message;
  EXPECT_EQ(d.reply->flash_result, 1);
  EXPECT_STREQ(d.reply->message, "");
  EXPECT_STREQ(d.reply->asic_name, "Test-Serial");
  EXPECT_STREQ(d.reply->flash_part_name, c.part_name);
  EXPECT_STREQ(d.reply->flash_interface, "Serial");
  EXPECT_EQ(d.reply->rom_capacity, c.capacity);
  ExpectSampleRomInfo(*d.reply);
  EXPECT_EQ(Head(board.PartContents(), image.size()), image);
  EXPECT_EQ(board.context().rom_access.mode, 0);
}

INSTANTIATE_TEST_SUITE_P(
    EachStrap, DetectSerial,
    ::testing::Values(SerialCase{5, "atmel-at25f1024", "ATMEL", 0x20000},
                      SerialCase{6, "st-m25p10", "ST", 0x20000},
                      SerialCase{7, "nexflash", "NEXFLASH", 0x20000},
                      SerialCase{9, "atmel-at25f1024", "AT25F1024", 0x20000},
                      SerialCase{10, "atmel-at45db011", "AT45DB011", 0x20000},
                      SerialCase{11, "st-m25p10", "ST M25P10", 0x20000},
                      SerialCase{12, "st-m25p05", "ST M25P05", 0x10000},
                      SerialCase{15, "nx25f011b", "ISSI NX25F011B", 0x20000}));

struct ParallelCase {
  const char* chip;
  bool swapped;
  uint16_t id;
  const char* part_name;
};

class DetectParallel : public ::testing::TestWithParam<ParallelCase> {};

TEST_P(DetectParallel, IdentifiesThePartThroughItsWiring) {
  const ParallelCase& c = GetParam();
  const std::vector<uint8_t> image = SampleImage();
  const std::string wiring = c.swapped ? "wiring swapped\n" : "wiring straight\n";
  SimBoard board(MakeBoard(BoardText(0x7A10, 4, c.chip, wiring + "protect on\n"), image));
  ASSERT_TRUE(board.ok()) << board.error();

  Detected d = Detect(board);
  EXPECT_EQ(d.status, 0) << d.reply->message;
  EXPECT_EQ(d.reply->rom_id, c.id);
  EXPECT_STREQ(d.reply->flash_part_name, c.part_name);
  EXPECT_STREQ(d.reply->flash_interface, "Parallel");
  EXPECT_STREQ(d.reply->asic_name, "Test-Parallel");
  EXPECT_EQ(d.reply->rom_capacity, 0x20000u);
  EXPECT_EQ(d.reply->flash_result, 1);
  ExpectSampleRomInfo(*d.reply);
  EXPECT_EQ(Head(board.PartContents(), image.size()), image);
  EXPECT_EQ(board.context().line_swap.swapped, c.swapped);
  EXPECT_EQ(board.context().rom_access.mode, 0);
}

INSTANTIATE_TEST_SUITE_P(
    EachPart, DetectParallel,
    ::testing::Values(ParallelCase{"sst39sf010a", false, 0xB5BF, "SST39SF010A"},
                      ParallelCase{"am29f010", false, 0x2001, "AM29F010"},
                      ParallelCase{"at49f010", false, 0x171F, "AT49F010"},
                      ParallelCase{"at29c010a", false, 0xD51F, "AT29C010A"},
                      ParallelCase{"w29ee011", false, 0xC1DA, "W29EE011"},
                      ParallelCase{"sst29ee010", false, 0x07BF, "SST29EE010"},
                      // answers only on the second, swapped, try
                      ParallelCase{"sst39sf010a", true, 0xB5BF, "SST39SF010A"},
                      ParallelCase{"at29c010a", true, 0xD51F, "AT29C010A"}));

TEST(DetectFailures, UnknownParallelPartIsAMappingError) {
  std::string config = kFlashTestConfig;
  config.erase(config.find("rom B5BF"), std::string("rom B5BF SST39SF010A 20000 0\n").size());
  SimBoard board(MakeBoard(BoardText(0x7A10, 4, "sst39sf010a"), SampleImage(), config));
  ASSERT_TRUE(board.ok()) << board.error();
  Detected d = Detect(board);
  EXPECT_EQ(d.status, 1);
  EXPECT_STREQ(d.reply->message, "Incorrect RomID... ROM mapping error!");
  EXPECT_EQ(board.context().rom_access.mode, 0);
}

// An erased part reads 0xFF as an unmapped window does; a part that answers
// its probe is reported blank, a window where nothing answers is not mapped.
struct ErasedCase {
  const char* name;
  int rom_type;
  const char* flash;
  const char* message;
  const char* part_name;  // empty when nothing answers
  const char* extra = "";  // further board lines
};
void PrintTo(const ErasedCase& c, std::ostream* os) { *os << c.name; }

class ErasedRom : public ::testing::TestWithParam<ErasedCase> {};

TEST_P(ErasedRom, IsBlankWhenThePartAnswers) {
  const ErasedCase& c = GetParam();
  SimBoard board(MakeBoard(BoardText(0x7A10, c.rom_type, c.flash, c.extra),
                           std::vector<uint8_t>(0x20000, 0xFF)));
  ASSERT_TRUE(board.ok()) << board.error();
  Detected d = Detect(board);
  EXPECT_EQ(d.status, 1);
  EXPECT_TRUE(std::string(d.reply->message).ends_with(c.message)) << d.reply->message;
  EXPECT_STREQ(d.reply->flash_part_name, c.part_name);
  EXPECT_EQ(board.context().rom_access.mode, 0);
  EXPECT_EQ(board.PartContents(), std::vector<uint8_t>(board.PartContents().size(), 0xFF));
}

INSTANTIATE_TEST_SUITE_P(
    Parts, ErasedRom,
    ::testing::Values(
        ErasedCase{"St", 11, "st-m25p10",
                   "The ROM is blank: the flash part (ST M25P10) answers, but it holds no BIOS "
                   "image.",
                   "ST M25P10"},
        ErasedCase{"Generic", 15, "nx25f011b",
                   "The ROM is blank: the flash part (ISSI NX25F011B) answers, but it holds no "
                   "BIOS image.",
                   "ISSI NX25F011B"},
        ErasedCase{"BytePart", 4, "sst39sf010a",
                   "The ROM is blank: the flash part (SST39SF010A) answers, but it holds no BIOS "
                   "image.",
                   "SST39SF010A"},
        ErasedCase{"BytePartSwapped", 4, "sst39sf010a",
                   "The ROM is blank: the flash part (SST39SF010A) answers, but it holds no BIOS "
                   "image.",
                   "SST39SF010A", "wiring swapped\n"},
        ErasedCase{"PagePartSwapped", 4, "at29c010a",
                   "The ROM is blank: the flash part (AT29C010A) answers, but it holds no BIOS "
                   "image.",
                   "AT29C010A", "wiring swapped\n"},
        ErasedCase{"SerialNothing", 11, "none", "Rom mapping error.", ""},
        ErasedCase{"ParallelNothing", 4, "none", "Rom mapping error.", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DetectFailures, AdapterWithoutAsicEntryIsRefused) {
  // 0x7A30 is a supported family, but the configuration has no entry for it.
  SimBoard board(MakeBoard(BoardText(0x7A30, 11, "st-m25p10")));
  ASSERT_TRUE(board.ok()) << board.error();
  Detected d = Detect(board);
  EXPECT_EQ(d.status, 1);
  EXPECT_STREQ(d.reply->message, "No ASIC entry in \"VRXVBIOS.CFG\" matches this adapter.");
}

TEST(DetectFailures, SerialBoardWithOnlyAParallelEntryIsRefused) {
  SimBoard board(MakeBoard(BoardText(0x7A50, 11, "st-m25p10")));
  ASSERT_TRUE(board.ok()) << board.error();
  Detected d = Detect(board);
  EXPECT_EQ(d.status, 1);
  EXPECT_STREQ(d.reply->message, kNoAsicEntryText);
}

TEST(DetectSerialProtection, FastWriteSkipsTheLockCheck) {
  // The part would take the test writes; with fast write on it is not tried.
  const std::vector<uint8_t> image = SampleImage();
  SimBoard board(MakeBoard(BoardText(0x7A10, 11, "st-m25p10", "protect off\nfast_write 1\n"), image));
  ASSERT_TRUE(board.ok()) << board.error();
  Detected d = Detect(board);
  EXPECT_EQ(d.status, 0) << d.reply->message;
  EXPECT_EQ(d.reply->flash_result, 1);
  EXPECT_STREQ(d.reply->message, "");
  EXPECT_EQ(Head(board.PartContents(), image.size()), image);
}

// A whole part: the image, then data up to the part's last byte.
std::vector<uint8_t> WithDataToTheEnd(std::vector<uint8_t> image) {
  const size_t length = image.size();
  image.resize(0x20000);
  for (size_t i = length; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 5 + (i >> 9));
  image.back() = 0x3C;
  return image;
}

TEST(DetectSerialProtection, UnlockedPartIsReportedAndPutBack) {
  struct Case { int rom_type; const char* chip; const char* extra; const char* text; } cases[] = {
      {11, "st-m25p10", "protect off\n", "CheckLock Error: Serial Flash ROM is not locked.\n"},
      {11, "st-m25p10", "fault ignore-protect\n",
       "CheckLock Error: Serial Flash ROM is not locked.\n"},
      {15, "nx25f011b", "protect off\n", "CheckLock Error: Serial Flash ROM is not locked.\n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.chip) + " " + c.extra);
    const std::vector<uint8_t> part = WithDataToTheEnd(SampleImage());
    SimBoard board(MakeBoard(BoardText(0x7A10, c.rom_type, c.chip, c.extra), part));
    ASSERT_TRUE(board.ok()) << board.error();
    Detected d = Detect(board);
    EXPECT_EQ(d.status, 0) << d.reply->message;
    EXPECT_EQ(d.reply->flash_result, 0);
    EXPECT_STREQ(d.reply->message, c.text);
    ExpectSampleRomInfo(*d.reply);
    EXPECT_EQ(board.PartContents(), part) << "every byte of the part, not only the image";
  }
}

TEST(DetectParallelProtection, UnprotectedPartIsReportedAndPutBack) {
  const std::vector<uint8_t> part = WithDataToTheEnd(SampleImage());
  SimBoard board(MakeBoard(BoardText(0x7A10, 8, "at29c010a", "protect off\n"), part));
  ASSERT_TRUE(board.ok()) << board.error();
  Detected d = Detect(board);
  EXPECT_EQ(d.status, 0) << d.reply->message;
  EXPECT_EQ(d.reply->flash_result, 0);
  EXPECT_STREQ(d.reply->message, "");
  ExpectSampleRomInfo(*d.reply);
  EXPECT_EQ(board.PartContents(), part) << "every byte of the part, not only the image";
}

TEST(DetectRomWindow, HiddenRomIsMovedAndFound) {
  for (const char* os : {"os nt\n", "os 9x\n"}) {
    SCOPED_TRACE(os);
    const std::vector<uint8_t> image = SampleImage();
    SimBoard board(
        MakeBoard(BoardText(0x7A10, 11, "st-m25p10", std::string("rom_decode off\n") + os), image));
    ASSERT_TRUE(board.ok()) << board.error();
    Detected d = Detect(board);
    EXPECT_EQ(d.status, 0) << d.reply->message;
    EXPECT_EQ(d.reply->flash_result, 1);
    ExpectSampleRomInfo(*d.reply);
  }
}

TEST(DetectVelox, WarnsBeforeTouchingTheRom) {
  SimBoard board(MakeBoard(BoardText(0x7A50, 4, "sst39sf010a")));
  ASSERT_TRUE(board.ok()) << board.error();
  int owner = 0;
  Detected d = Detect(board, &owner);
  EXPECT_EQ(d.status, 0) << d.reply->message;
  ASSERT_EQ(board.base().message_boxes.size(), 1u);
  EXPECT_EQ(board.base().message_boxes[0].title, "Velox Detected!");
  EXPECT_EQ(board.base().message_boxes[0].text,
            "Burnside has detected a Velox based Video Adapter.\n"
            "The display will be lost while any reads or writes to the physical ROM are "
            "occurring. \n"
            "This is required for reliable access to the hardware.\n"
            "Do not be alarmed, the display will return when access is completed.\n"
            "In Windows XP/2K this can take as long as 1 minute when flashing the ROM.");
}

}  // namespace
}  // namespace vrx::test

namespace vrx::test {
namespace {

// A protection test that wrote into an unprotected part and could not put
// the ROM back has damaged it: detect must not end in success.
TEST(DetectFailures, RomItCouldNotRestoreFailsTheCall) {
  SimBoard board(MakeBoard(BoardText(0x7A10, 11, "st-m25p10",
                                     "fault ignore-protect\nfault bitflip 0x2345\n")));
  ASSERT_TRUE(board.ok()) << board.error();
  Detected d = Detect(board);
  EXPECT_EQ(d.status, 1);
  EXPECT_NE(std::string(d.reply->message).find("ROM contents not restored at 0x2345-0x2345 (1 byte)"), std::string::npos)
      << d.reply->message;
  EXPECT_EQ(board.context().rom_access.mode, 0);
}

}  // namespace
}  // namespace vrx::test

namespace vrx::test {
namespace {

// Parallel parts that take plain writes as data (page-write parts with data
// protection off) against the ID sequences identification sends.
std::string ConfigWithout(const std::string& rom_line) {
  std::string config = kFlashTestConfig;
  config.erase(config.find(rom_line), rom_line.size());
  return config;
}

std::vector<uint8_t> Part(const std::vector<uint8_t>& rom) {
  std::vector<uint8_t> part(0x20000, 0xFF);
  std::copy(rom.begin(), rom.end(), part.begin());
  return part;
}

struct UnguardedCase {
  const char* name;
  const char* chip;
  const char* wiring;
  const char* missing;  // the configuration line left out, or empty
};
void PrintTo(const UnguardedCase& c, std::ostream* os) { *os << c.name; }

class ProbeOfUnprotectedPart : public ::testing::TestWithParam<UnguardedCase> {};

// Straight boards: the part answers the straight sequence, so the swapped
// one (whose cycles it would store) is never sent. Swapped boards: the
// straight cycles land as data; a known part is given its bytes back.
TEST_P(ProbeOfUnprotectedPart, DetectAndFlashLeaveThePartAsItWas) {
  const UnguardedCase& c = GetParam();
  const std::vector<uint8_t> image = SampleImage();
  const std::string config =
      std::string(c.missing).empty() ? kFlashTestConfig : ConfigWithout(c.missing);
  SimBoard board(MakeBoard(
      BoardText(0x7A10, 4, c.chip, std::string("protect off\nwiring ") + c.wiring + "\n"), image,
      config));
  ASSERT_TRUE(board.ok()) << board.error();

  Detected d = Detect(board);
  const bool known = std::string(c.missing).empty();
  EXPECT_EQ(d.status, known ? 0 : 1) << d.reply->message;
  EXPECT_STREQ(d.reply->message, known ? "" : "Incorrect RomID... ROM mapping error!");
  EXPECT_EQ(board.PartContents(), Part(image));

  ASSERT_TRUE(board.WriteFile("other.rom", SampleImage()));
  auto flash = NewRequest(2);
  flash->source = 1;
  SetText(flash->image_path, board.Path("other.rom"));
  auto reply = NewReply();
  board.Run(*flash, *reply);
  EXPECT_EQ(board.PartContents(), Part(image)) << reply->message;
}

INSTANTIATE_TEST_SUITE_P(
    Boards, ProbeOfUnprotectedPart,
    ::testing::Values(
        UnguardedCase{"UnknownStraightPage", "at29c010a", "straight",
                      "rom D51F AT29C010A 20000 128\n"},
        // This part also erases what a page load leaves out.
        UnguardedCase{"UnknownStraightErasingPage", "w29ee011", "straight",
                      "rom C1DA W29EE011 20000 128\n"},
        UnguardedCase{"KnownSwappedPage", "at29c010a", "swapped", ""},
        UnguardedCase{"KnownSwappedErasingPage", "w29ee011", "swapped", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// A swapped part the configuration does not know takes the first straight
// cycle (0xAA at 0x5555) as a page load; the next cycle, in another page,
// ends the load and finds the part busy writing it, so it and the rest are
// ignored. The part cannot be reprogrammed without knowing it. Slowed down,
// the part is still writing long after the cycles, and must be waited for.
TEST(ProbeOfUnprotectedPart, ChangesItCannotUndoFailTheCall) {
  const std::vector<uint8_t> image = SampleImage();
  ASSERT_NE(image[0x5555], 0xAA);
  SimBoard board(MakeBoard(BoardText(0x7A10, 4, "at29c010a",
                                     "protect off\nwiring swapped\nfault slow 40\n"),
                           image, ConfigWithout("rom D51F AT29C010A 20000 128\n")));
  ASSERT_TRUE(board.ok()) << board.error();
  Detected d = Detect(board);
  EXPECT_EQ(d.status, 1);
  EXPECT_STREQ(d.reply->message,
               "Incorrect RomID... ROM mapping error!\n"
               "Identifying the flash part changed 1 byte of the ROM at 0x5555-0x5555 (1 byte): the "
               "part stored command writes as data, and they could not be put back.");
  std::vector<uint8_t> expected = Part(image);
  expected[0x5555] = 0xAA;
  EXPECT_EQ(board.PartContents(), expected);

  // The next call stores the same bytes again, which changes nothing more.
  Detected again = Detect(board);
  EXPECT_STREQ(again.reply->message, "Incorrect RomID... ROM mapping error!");
  EXPECT_EQ(board.PartContents(), expected);
}

// Flash and save identify the part as detect does: the damage is reported
// by them too, after their own text.
TEST(ProbeOfUnprotectedPart, FlashAndSaveReportChangesTheyCouldNotUndo) {
  const std::vector<uint8_t> image = SampleImage();
  const std::string probe_line =
      "\nIdentifying the flash part changed 1 byte of the ROM at 0x5555-0x5555 (1 byte): the "
      "part stored command writes as data, and they could not be put back.";
  for (const int16_t operation : {2, 3}) {
    SimBoard board(MakeBoard(BoardText(0x7A10, 4, "at29c010a", "protect off\nwiring swapped\n"),
                             image, ConfigWithout("rom D51F AT29C010A 20000 128\n")));
    ASSERT_TRUE(board.ok()) << board.error();
    ASSERT_TRUE(board.WriteFile("other.rom", SampleImage()));
    auto request = NewRequest(operation);
    request->source = operation == 2 ? 1 : VRX_SAVE_WHOLE_PART;
    SetText(request->image_path, board.Path(operation == 2 ? "other.rom" : "saved.rom"));
    auto reply = NewReply();
    EXPECT_EQ(board.Run(*request, *reply), 1) << operation;
    const std::string message = reply->message;
    EXPECT_TRUE(message.ends_with(probe_line)) << operation << ": " << message;
  }
}

// An erased unknown straight part is probed before the window is given up.
TEST(ProbeOfUnprotectedPart, BlankUnknownPartIsNotWrittenByTheBlankProbe) {
  const std::vector<uint8_t> erased(0x20000, 0xFF);
  SimBoard board(MakeBoard(BoardText(0x7A10, 4, "at29c010a", "protect off\n"), erased,
                           ConfigWithout("rom D51F AT29C010A 20000 128\n")));
  ASSERT_TRUE(board.ok()) << board.error();
  Detected d = Detect(board);
  EXPECT_EQ(d.status, 1);
  EXPECT_STREQ(d.reply->message, "Rom mapping error.");
  EXPECT_EQ(board.PartContents(), erased);
}

}  // namespace
}  // namespace vrx::test

namespace vrx::test {
namespace {

// A part left busy for good by an earlier call answers every read with
// toggling status bits: it is not identified, and nothing is claimed about
// what identification changed.
TEST(ProbeOfUnprotectedPart, APartThatNeverBecomesIdleIsNotJudged) {
  SimBoard board(MakeBoard(BoardText(0x7A10, 4, "sst39sf010a", "fault stuck-busy\n")));
  ASSERT_TRUE(board.ok()) << board.error();
  ASSERT_TRUE(board.WriteFile("new.rom", SampleImage()));
  auto flash = NewRequest(2);
  flash->source = 1;
  SetText(flash->image_path, board.Path("new.rom"));
  auto reply = NewReply();
  // A different image, so that the flash erases and the erase never ends.
  std::vector<uint8_t> other = SampleImage();
  ++other[0x100];
  --other[0x101];  // the 8-bit sum stays 0
  ASSERT_TRUE(board.WriteFile("new.rom", other));
  ASSERT_EQ(board.Run(*flash, *reply), 1);

  Detected d = Detect(board);
  EXPECT_EQ(d.status, 1);
  EXPECT_STREQ(d.reply->message, "Incorrect RomID... ROM mapping error!");
}

}  // namespace
}  // namespace vrx::test
