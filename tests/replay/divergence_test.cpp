// A replay that the library leaves, and recordings that are not whole: each
// is refused with its own text, and nothing is answered or written after.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "replay_run.h"

namespace vrx::test {
namespace {

// The flash tests take this as the new image; its file name contains sample-7a10, one of the words
// searched for in a recording below.
const std::string kOtherImage = VRX_SOURCE_DIR "/data/images/sample-7a10-v2.rom";

// The check sum of a recording: FNV-1a (64 bits) of every byte before the
// last eight, which hold it, least significant byte first.
void Reseal(std::vector<uint8_t>& file) {
  // The file must have at least eight bytes, as the second loop writes to the last eight whatever
  // the size. Writing i + 8 < size, not i < size - 8, keeps the unsigned arithmetic of the first
  // loop from wrapping.
  uint64_t hash = 0xcbf29ce484222325ull;
  for (std::size_t i = 0; i + 8 < file.size(); ++i) hash = (hash ^ file[i]) * 0x100000001b3ull;
  for (int i = 0; i < 8; ++i) file[file.size() - 8 + i] = static_cast<uint8_t>(hash >> (8 * i));
}

// Each test starts from a fresh recording of a detect on the simulated board. A failed assertion
// in SetUp keeps the test body from running, so the tests may take the recording as present.
class Divergence : public ::testing::Test {
 protected:
  void SetUp() override {
    board_ = SampleBoardCopy("st-m25p10", boards_);
    recording_ = recorded_.Path("detect.rec");
    const RunResult live = recorded_.Vrxflash({"--record", recording_, "--sim", board_, "detect"});
    ASSERT_EQ(live.status, 0) << live.err;
  }
  // Board copy, recording and replay have separate directories. As replayed_ starts empty,
  // whatever Files() finds there was put there by the replay or by the test itself.
  WorkDir boards_, recorded_, replayed_;
  std::string board_, recording_;
};

// A dot does not match a line end in this regex, so the whole message has to stand on one line;
// regex_search lets other output surround it.
const std::regex kDiffers(
    "The replay differs from the recording at exchange [0-9]+ \\(call [0-9]+\\): the recording "
    "has .+; the library asked for .+\\. Nothing further is answered from the recording\\.\n");

// (save and verify make the very calls detect makes: a detect recording
// answers them.)
TEST_F(Divergence, AnotherCommandStopsAtItsFirstOtherExchangeWithStatus2AndNoFile) {
  // backup.rom is a relative name and vrxflash runs inside replayed_, so a backup written by
  // mistake would show up in Files() below.
  const RunResult r = replayed_.Vrxflash(
      {"--sim", recording_, "flash", "-y", "--backup", "backup.rom", kOtherImage});
  EXPECT_EQ(r.status, 2) << r.err;
  std::smatch m;
  ASSERT_TRUE(std::regex_search(r.err, m, kDiffers)) << r.err;
  EXPECT_NE(m.str().find("the recording has call (operation 0x3); the library asked for call "
                         "(operation 0x0)"),
            std::string::npos);
  EXPECT_TRUE(replayed_.Files().empty());  // no backup of what was never answered
}

TEST_F(Divergence, AnEditedRecordingNamesTheExchangeWhatWasRecordedAndWhatWasAsked) {
  // After the 10-byte header: the adapter's claim (kind 60, the system as
  // object 0, not busy), then the first call: kind 1, object 0, the
  // operation number. Detect is 3; make it 5.
  std::vector<uint8_t> file = ReadBytes(recording_);
  // The slice below takes bytes 10 to 15, so the file must be longer than 16 bytes before any of
  // them is read.
  ASSERT_GT(file.size(), 16u);
  const std::vector<uint8_t> start(file.begin() + 10, file.begin() + 16);
  ASSERT_EQ(start, (std::vector<uint8_t>{60, 0, 0, 1, 0, 3}));
  // Byte 15 is the last of the six just checked, the operation number of the first call.
  file[15] = 0x05;
  // Without a new check sum the file would be refused as damaged, and the replay would not get as
  // far as comparing exchanges.
  Reseal(file);
  const std::string edited = replayed_.Path("edited.rec");
  WriteBytes(edited, file);

  const RunResult r = replayed_.Vrxflash({"--sim", edited, "detect"});
  EXPECT_EQ(r.status, 2);
  // Exchanges count from 1 and calls from 0: the claim is exchange 1, so the edited call is
  // exchange 2 and call 0.
  EXPECT_NE(r.err.find("The replay differs from the recording at exchange 2 (call 0): the "
                       "recording has call (operation 0x5); the library asked for call "
                       "(operation 0x3). Nothing further is answered from the recording."),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.out, "");
}

TEST_F(Divergence, RecordingShowNamesTheCallsAndTheRomReads) {
  const RunResult r = replayed_.Vrxflash({"recording", "show", recording_});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.rfind("recording format 1: ", 0), 0u) << r.out.substr(0, 200);
  EXPECT_NE(r.out.find("\n2 call (operation 0x3)\n"), std::string::npos);
  // The whole part read in one run: 131072 bytes starting with the ROM's 55 AA.
  EXPECT_NE(r.out.find("131072 bytes: 55 aa"), std::string::npos);

  const RunResult json = replayed_.Vrxflash({"--json", "recording", "show", recording_});
  EXPECT_EQ(json.status, 0) << json.err;
  // rfind with position 0 tests for a prefix only. In the JSON form each line of the listing is a
  // string in an array, and the commas on both sides of the call show that it is neither the first
  // nor the last.
  EXPECT_EQ(json.out.rfind("{\"exit\":0,\"version\":1,\"exchanges\":", 0), 0u);
  EXPECT_NE(json.out.find(",\"2 call (operation 0x3)\","), std::string::npos);
  EXPECT_EQ(json.out.substr(json.out.size() - 3), "]}\n");
}

TEST_F(Divergence, ARecordingHoldsNoPathUserOrHostName) {
  WorkDir flashed;
  const std::string recording = flashed.Path("flash.rec");
  // A flash is recorded rather than a detect because its command line brings in an image path and
  // a backup name as well as the board's path.
  const RunResult live = flashed.Vrxflash(
      {"--record", recording, "--sim", board_, "flash", "-y", "--backup", "kept-backup.rom", kOtherImage});
  ASSERT_EQ(live.status, 0) << live.err;
  const std::vector<uint8_t> bytes = ReadBytes(recording);
  const std::string text(bytes.begin(), bytes.end());
  std::vector<std::string> private_words = {flashed.path(), boards_.path(), "kept-backup",
                                            "sample-7a10", VRX_SOURCE_DIR, VRX_BINARY_DIR};
  if (const char* user = std::getenv("USER")) private_words.push_back(user);
  // gethostname may leave a cut name without a terminator; the zeroed buffer and the size less one
  // guarantee a NUL at the end.
  char host[256] = {};
  if (gethostname(host, sizeof host - 1) == 0 && host[0] != '\0') private_words.push_back(host);
  // Words shorter than four characters are skipped, since they could turn up by chance among the
  // recorded bytes.
  for (const std::string& word : private_words)
    if (word.size() >= 4) EXPECT_EQ(text.find(word), std::string::npos) << word;
}

TEST(HandMadeRecording, ReadsAsDocsRecordingMdSaysRepeatsIncluded) {
  // Two clock readings written out (kind 2, the system, ms 5 and 7), then
  // the record at place 1 five times running: the two come round in turn.
  std::vector<uint8_t> file = {'V', 'R', 'X', 'R', 'E', 'C', '\r', '\n', 1, 0,
                               0x02, 0x00, 0x05, 0x02, 0x00, 0x07, 0xC1, 0x05,
                               0x7F, 0x07, 0, 0, 0, 0, 0, 0, 0, 0};
  // The eight zeros at the end only hold room for the check sum, which is filled in here.
  Reseal(file);
  WorkDir dir;
  WriteBytes(dir.Path("hand.rec"), file);
  const RunResult r = dir.Vrxflash({"recording", "show", dir.Path("hand.rec")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "recording format 1: 7 exchanges in 7 records, 0 calls\n"
            "1 clock read -> ms 0x5\n2 clock read -> ms 0x7\n3 clock read -> ms 0x5\n"
            "4 clock read -> ms 0x7\n5 clock read -> ms 0x5\n6 clock read -> ms 0x7\n"
            "7 clock read -> ms 0x5\n");
}

// Damage of each kind, through --sim and through recording show.
struct Damage {
  // The function edits the recording's bytes in place; text is what the error message says right
  // after the file's path.
  const char* name;
  void (*apply)(std::vector<uint8_t>&);
  const char* text;
};

// Only the unsealed case is held to the check sum message. The flipped byte lies in the middle,
// where another check may catch it first, so its text stops at the common start. The version case
// is not resealed either, which means the version has to be tested before the sum. The header case
// leaves 9 of the 10 header bytes.
const Damage kDamages[] = {
    {"cut", [](std::vector<uint8_t>& f) { f.resize(f.size() / 2); }, " is cut short: it ends inside record "},
    {"trailing", [](std::vector<uint8_t>& f) { f.push_back(0); }, " is damaged: bytes follow its end."},
    {"flipped", [](std::vector<uint8_t>& f) { f[f.size() / 2] ^= 0x40; }, " is damaged: "},
    {"unsealed", [](std::vector<uint8_t>& f) { f.back() ^= 1; }, " is damaged: its check sum does not match its contents."},
    {"version", [](std::vector<uint8_t>& f) { f[8] = 2; }, " has format version 2; this program reads version 1."},
    {"header", [](std::vector<uint8_t>& f) { f.resize(9); }, " is cut short: it ends inside its header."},
};

// GoogleTest finds this by argument type and prints the name instead of the raw bytes of the
// struct.
void PrintTo(const Damage& damage, std::ostream* os) { *os << damage.name; }

// Divergence already derives from Test, so the parameter comes in through WithParamInterface;
// TestWithParam would bring in a second Test base.
class DamagedRecording : public Divergence, public ::testing::WithParamInterface<Damage> {};

TEST_P(DamagedRecording, IsRefusedWithItsOwnText) {
  std::vector<uint8_t> file = ReadBytes(recording_);
  GetParam().apply(file);
  const std::string damaged = replayed_.Path("damaged.rec");
  WriteBytes(damaged, file);
  const std::string text = "The recording " + damaged + GetParam().text;

  const RunResult replay = replayed_.Vrxflash({"--sim", damaged, "detect"});
  // The same text goes with two exit statuses: 2 when a replay cannot use the recording, 1 when
  // recording show cannot list it.
  EXPECT_EQ(replay.status, 2);
  EXPECT_NE(replay.err.find(text), std::string::npos) << replay.err;
  EXPECT_EQ(replay.out, "");

  const RunResult shown = replayed_.Vrxflash({"recording", "show", damaged});
  EXPECT_EQ(shown.status, 1);
  EXPECT_NE(shown.err.find(text), std::string::npos) << shown.err;
}

INSTANTIATE_TEST_SUITE_P(Kinds, DamagedRecording, ::testing::ValuesIn(kDamages),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Divergence, AFileLargerThanAnyRecordingIsRefusedUnread) {
  std::vector<uint8_t> file = ReadBytes(recording_);
  // One byte over the limit of 64 MiB. The zeros also spoil the check sum, so the message expected
  // below shows that the size is judged first.
  file.resize((64u << 20) + 1, 0);
  const std::string large = replayed_.Path("large.rec");
  WriteBytes(large, file);
  const RunResult shown = replayed_.Vrxflash({"recording", "show", large});
  EXPECT_EQ(shown.status, 1);
  EXPECT_NE(shown.err.find(" is larger than 64 MiB, more than any recording holds."),
            std::string::npos)
      << shown.err;
}

}  // namespace
}  // namespace vrx::test
