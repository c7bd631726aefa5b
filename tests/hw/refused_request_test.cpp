// One request refused by the driver, through whole calls of the library:
// the requests the library goes on without leave the call as it was; any
// other refusal fails the call and names the request.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builders/image_builder.h"
#include "support/sim_fixture.h"

namespace vrx::test {
namespace {

std::vector<uint8_t> Rom() {
  ImageBuilder builder;
  builder.FixChecksum();
  return builder.Bytes();
}

struct Refusal {
  const char* name;
  const char* os;
  uint32_t code;
  uint32_t occurrence;
  bool tolerated;
  const char* board = "";
};
void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }

class OneRefusedRequest : public ::testing::TestWithParam<Refusal> {};

TEST_P(OneRefusedRequest, FailsTheCallOnlyWhenItsAnswerIsUsed) {
  const Refusal& r = GetParam();
  const std::vector<uint8_t> rom = Rom();
  char fault[64];
  std::snprintf(fault, sizeof fault, "fault refuse-request 0x%X %u\n", r.code, r.occurrence);
  SimBoard board({std::string("rom_type 11\nflash st-m25p10\ntiming none\nos ") + r.os + "\n" +
                      fault + r.board,
                  rom, std::nullopt});
  ASSERT_TRUE(board.ok()) << board.error();

  // The refused occurrence may come in the first call or the second.
  std::string messages;
  int16_t worst = 0;
  for (int call = 0; call < 2; ++call) {
    auto request = NewRequest(1);
    auto reply = NewReply();
    const int16_t status = board.Run(*request, *reply);
    messages += reply->message;
    worst = std::max(worst, status);
    if (r.tolerated) {
      EXPECT_EQ(status, 0) << reply->message;
      EXPECT_STREQ(reply->flash_part_name, "ST M25P10");
      EXPECT_EQ(reply->rom_info.image_length, rom.size());
      EXPECT_EQ(reply->device_id, 0x7A10);
    }
  }
  if (r.tolerated) { EXPECT_EQ(messages.find("refused"), std::string::npos) << messages; }
  if (!r.tolerated) {
    EXPECT_NE(worst, 0);
    char code[16];
    std::snprintf(code, sizeof code, "0x%08X", r.code);
    EXPECT_NE(messages.find("The access driver refused 1 requests of this call, the first of them "
                            "request "),
              std::string::npos)
        << messages;
    EXPECT_NE(messages.find(std::string("(code ") + code), std::string::npos) << messages;
  }
  std::vector<uint8_t> part = board.PartContents();
  part.resize(rom.size());
  EXPECT_EQ(part, rom);
}

INSTANTIATE_TEST_SUITE_P(
    Requests, OneRefusedRequest,
    ::testing::Values(
        // The device ID: configuration space gives it again.
        Refusal{"DeviceIdFirstCall", "nt", 0x9C4064D8, 1, true},
        Refusal{"DeviceIdSecondCall", "nt", 0x9C4064D8, 2, true},
        // The first mapping of the ROM: opening the window maps it afresh.
        Refusal{"BringUpMapping", "nt", 0x9C406518, 1, true},
        // A mapping the call needs, a register read, a configuration
        // request, and the 9x snapshot.
        // Without the first mapping the ROM is moved and mapped again,
        // and that mapping is used.
        Refusal{"WindowMapping", "nt", 0x9C406518, 2, false,
                "fault refuse-request 0x9C406518 1\n"},
        Refusal{"RegisterRead", "nt", 0x9C40648C, 3, false},
        Refusal{"ConfigRequest", "nt", 0x9C406510, 4, false},
        Refusal{"Snapshot9x", "9x", 3, 1, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vrx::test
