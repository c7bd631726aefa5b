// The lock check's waits and the write-disable routine that follows it,
// reached through operation 1: each ends in its own text, the protection
// verdict is "not locked", and the part keeps its image.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "flash_boards.h"

namespace vrx::test {
namespace {

struct LockTimeoutCase {
  const char* name;
  std::string board;
  std::string message;
};
void PrintTo(const LockTimeoutCase& c, std::ostream* os) { *os << c.name; }

std::string St(const std::string& extra) { return BoardText(0x7A10, 11, "st-m25p10", extra); }
std::string Generic(const std::string& extra) { return BoardText(0x7A10, 15, "nx25f011b", extra); }

class LockCheckTimeout : public ::testing::TestWithParam<LockTimeoutCase> {};

TEST_P(LockCheckTimeout, IsReportedAsNotLocked) {
  const LockTimeoutCase& c = GetParam();
  const std::vector<uint8_t> image = SampleImage();
  SimBoard board(MakeBoard(c.board + "clock real\n", image));
  ASSERT_TRUE(board.ok()) << board.error();
  board.base().auto_advance_ms = 1;
  auto request = NewRequest(1);
  auto reply = NewReply();
  EXPECT_EQ(board.Run(*request, *reply), 0) << reply->message;
  EXPECT_EQ(reply->flash_result, 0);
  EXPECT_EQ(std::string(reply->message), c.message);
  const std::vector<uint8_t> part = board.PartContents();
  EXPECT_EQ(std::vector<uint8_t>(part.begin(), part.begin() + image.size()), image);
}

// The lock check writes 0xC000 bytes: 384 pages of 128 bytes on the ST
// part, 192 of 256 on the generic one; the write disable comes next.
INSTANTIATE_TEST_SUITE_P(
    Waits, LockCheckTimeout,
    ::testing::Values(
        LockTimeoutCase{"StPage", St("fault controller-stuck\n"),
                        "CheckLock timeout : poll asic idle after rom write\n"
                        "timeout : not idle after write disable"},
        LockTimeoutCase{"StWriteDisable", St("fault controller-stuck 384\n"),
                        "\ntimeout : not idle after write disable"},
        LockTimeoutCase{"GenericPage", Generic("fault controller-stuck\n"),
                        "CheckLock timeout : asic not idle after rom write\n"
                        "timeout : not idle after write disable"},
        LockTimeoutCase{"GenericWriteDisable", Generic("fault controller-stuck 192\n"),
                        "\ntimeout : not idle after write disable"}),
    [](const auto& info) { return std::string(info.param.name); });

struct BusyPartCase {
  const char* name;
  std::string board;
  std::string message;
};
void PrintTo(const BusyPartCase& c, std::ostream* os) { *os << c.name; }

class LockCheckBusyPart : public ::testing::TestWithParam<BusyPartCase> {};

// An unprotected part takes the first test page and never finishes it: the
// check times out, the busy part cannot be read, nor put back.
TEST_P(LockCheckBusyPart, TimesOutOnItsStatus) {
  const BusyPartCase& c = GetParam();
  SimBoard board(MakeBoard(c.board + "protect off\nfault stuck-busy\nclock real\n"));
  ASSERT_TRUE(board.ok()) << board.error();
  board.base().auto_advance_ms = 1;
  auto request = NewRequest(1);
  auto reply = NewReply();
  board.Run(*request, *reply);
  EXPECT_EQ(reply->flash_result, 0);
  EXPECT_EQ(std::string(reply->message), c.message);
}

INSTANTIATE_TEST_SUITE_P(
    Parts, LockCheckBusyPart,
    ::testing::Values(BusyPartCase{"St", St(""),
                                   "Error in accessing ROM.\n"
                                   "CheckLock timeout : poll rom idle after rom write\n"
                                   "ROM contents not restored: the flash part stays busy"},
                      BusyPartCase{"Generic", Generic(""),
                                   "Error in accessing ROM.\n"
                                   "CheckLock timeout : rom not idle after rom write\n"
                                   "ROM contents not restored: the flash part stays busy"}),
    [](const auto& info) { return std::string(info.param.name); });

// A flash that left the part busy with write enable on: the lock check
// refuses at once, and the write disable is never seen to take.
TEST(LockCheckBusyPart, WriteEnableThatNeverDropsEndsTheWriteDisable) {
  SimBoard board(MakeBoard(St("fault stuck-busy 1\nclock real\n")));
  ASSERT_TRUE(board.ok()) << board.error();
  board.base().auto_advance_ms = 1;
  // Any image that differs (with its sum kept) starts the flash; the first
  // page never ends.
  std::vector<uint8_t> other = SampleImage();
  other[0x60] += 1;
  other[0x61] -= 1;
  ASSERT_TRUE(board.WriteFile("new.rom", other));
  auto flash = NewRequest(2);
  std::snprintf(flash->image_path, sizeof flash->image_path, "%s", board.Path("new.rom").c_str());
  flash->source = 1;
  auto reply = NewReply();
  board.Run(*flash, *reply);
  // The busy part answers no read: nothing of the new image reads back.
  ASSERT_STREQ(reply->message,
               "Error in accessing ROM.\nError: timeout : poll rom idle after rom write\n"
               "The part holds neither the new image nor its old contents (the first 0 of 131072 "
               "bytes read back as the new ones): program it again before the board is "
               "restarted.");

  auto detect = NewRequest(1);
  reply = NewReply();
  board.Run(*detect, *reply);
  EXPECT_EQ(reply->flash_result, 0);
  EXPECT_EQ(std::string(reply->message),
            "CheckLock Error: write is not disabled.\nREAD_STATUS 2 not responding\n"
            // A busy part leaves the data line floating: it reads as erased.
            "The ROM is blank: the flash part (ST M25P10) answers, but it holds no BIOS image.");
}

}  // namespace
}  // namespace vrx::test
