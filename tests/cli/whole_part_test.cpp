// The part as a whole, through vrxflash: what the part holds after the image
// survives a flash wherever it ends, the automatic backup holds every byte of
// the part, and flashing that backup back, after a finished flash or after
// one cut off by a kill, leaves the part exactly as it was.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "cli_run.h"

namespace vrx::test {
namespace {

constexpr uint32_t kPartSize = 0x20000;
constexpr uint32_t kImageLength = 0xC000;  // the sample images

// The five kinds of part, parallel ones on both wirings; every one is a
// 128 KiB part.
struct PartBoard {
  const char* name;
  const char* lines;  // added to CliBoard's serial ST board
};

void PrintTo(const PartBoard& board, std::ostream* out) { *out << board.name; }

const PartBoard kBoards[] = {
    {"StSerial", ""},
    {"AtmelSerial", "rom_type 9\nflash atmel-at25f1024\n"},
    {"GenericSerial", "rom_type 15\nflash nx25f011b\nreg 0x1C4 0x00050000\n"},
    {"ByteProgramStraight", "rom_type 4\nflash sst39sf010a\nwiring straight\n"},
    {"ByteProgramSwapped", "rom_type 4\nflash sst39sf010a\nwiring swapped\n"},
    {"PageWriteStraight", "rom_type 8\nflash at29c010a\nwiring straight\n"},
    {"PageWriteSwapped", "rom_type 8\nflash at29c010a\nwiring swapped\n"},
};

// Where the data after the image ends: just past the image, inside and at
// the edges of 128- and 256-byte pages, deep inside the part, at its end.
const uint32_t kTailEnds[] = {
    kImageLength + 1,     kImageLength + 0x10,  kImageLength + 0x7F,   kImageLength + 0x80,
    kImageLength + 0x81,  kImageLength + 0x110, kImageLength + 0x100,  kImageLength + 0x1001,
    0x1FF00 - 1,          0x1FF80,              kPartSize - 2,         kPartSize,
};

// The sample image followed by data up to `tail_end` (a second image, data
// the board keeps), erased after that. The tail's last byte is not 0xFF, so
// the data really ends there.
std::vector<uint8_t> RomWithTail(uint32_t tail_end) {
  std::vector<uint8_t> rom = SampleImage("sample-7a10.rom");
  rom.resize(kPartSize, 0xFF);
  for (uint32_t i = kImageLength; i < tail_end; ++i)
    rom[i] = static_cast<uint8_t>((i * 7 + 3) % 0xFF);  // never 0xFF
  return rom;
}

// What the part must hold after flashing `image` over `rom`.
std::vector<uint8_t> FlashedOver(const std::vector<uint8_t>& rom,
                                 const std::vector<uint8_t>& image) {
  std::vector<uint8_t> expected = rom;
  std::copy(image.begin(), image.end(), expected.begin());
  return expected;
}

// Index of the first differing byte, or -1: a readable failure for 128 KiB.
long FirstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  if (a.size() != b.size()) return static_cast<long>(std::min(a.size(), b.size()));
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) return static_cast<long>(i);
  return -1;
}

class WholePart : public ::testing::TestWithParam<std::tuple<PartBoard, uint32_t>> {};

TEST_P(WholePart, FlashKeepsTheTailAndTheBackupRestoresEveryByte) {
  const auto& [part, tail_end] = GetParam();
  const std::vector<uint8_t> original = RomWithTail(tail_end);
  const std::vector<uint8_t> v2 = SampleImage("sample-7a10-v2.rom");
  CliBoard board(original, part.lines);
  board.WriteFile(board.Path("v2.rom"), v2);

  const CliResult flash = board.Run({"flash", "--yes", "--backup", "backup.rom", "v2.rom"});
  ASSERT_EQ(flash.status, 0) << flash.out << flash.err;
  EXPECT_EQ(FirstDifference(board.Rom(), FlashedOver(original, v2)), -1) << flash.out;
  EXPECT_EQ(FirstDifference(CliBoard::ReadFile(board.Path("backup.rom")), original), -1);

  const CliResult verify_image = board.Run({"verify", "v2.rom"});
  EXPECT_EQ(verify_image.status, 0) << verify_image.out << verify_image.err;

  const CliResult restore = board.Run({"flash", "--yes", "--no-backup", "backup.rom"});
  ASSERT_EQ(restore.status, 0) << restore.out << restore.err;
  EXPECT_EQ(FirstDifference(board.Rom(), original), -1) << restore.out;

  const CliResult verify = board.Run({"verify", "backup.rom"});
  EXPECT_EQ(verify.status, 0) << verify.out << verify.err;
}

std::string BoardName(const ::testing::TestParamInfo<std::tuple<PartBoard, uint32_t>>& info) {
  char end[16];
  std::snprintf(end, sizeof end, "%05X", std::get<1>(info.param));
  return std::string(std::get<0>(info.param).name) + "_TailTo" + end;
}

INSTANTIATE_TEST_SUITE_P(PartsAndTails, WholePart,
                         ::testing::Combine(::testing::ValuesIn(kBoards),
                                            ::testing::ValuesIn(kTailEnds)),
                         BoardName);

// Runs `vrxflash flash` on `board` and kills it with SIGKILL once its
// progress lines reach `percent` (a power cut: nothing of the process
// runs after it). False when the flash ended before that.
bool FlashKilledAt(const CliBoard& board, const std::string& image, int percent) {
  int err[2];
  if (pipe(err) != 0) return false;
  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    if (chdir(board.dir().c_str()) != 0) _exit(120);
    dup2(err[1], 2);
    close(err[0]);
    std::freopen("/dev/null", "r", stdin);
    std::freopen("/dev/null", "w", stdout);
    unsetenv("VRXVBIOS_BACKEND");
    unsetenv("VRXVBIOS_SIM");
    unsetenv("VRXVBIOS_HOME");
    const std::string program = VRX_BINARY_DIR "/vrxflash";
    execl(program.c_str(), "vrxflash", "flash", "--sim", board.board().c_str(), "--yes",
          "--backup", "backup.rom", image.c_str(), static_cast<char*>(nullptr));
    _exit(121);
  }
  close(err[1]);
  std::string line;
  bool killed = false;
  char c = 0;
  while (!killed && read(err[0], &c, 1) == 1) {
    if (c != '\n') {
      line += c;
      continue;
    }
    int reached = -1;
    if (std::sscanf(line.c_str(), "progress: %d%%", &reached) == 1 && reached >= percent) {
      kill(child, SIGKILL);
      killed = true;
    }
    line.clear();
  }
  close(err[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return killed;
}

class CutFlash : public ::testing::TestWithParam<std::tuple<PartBoard, int>> {};

TEST_P(CutFlash, TheBackupRestoresThePartExactly) {
  const auto& [part, percent] = GetParam();
  const std::vector<uint8_t> original = RomWithTail(kImageLength + 0x110);
  CliBoard board(original, part.lines);
  board.WriteFile(board.Path("v2.rom"), SampleImage("sample-7a10-v2.rom"));

  ASSERT_TRUE(FlashKilledAt(board, "v2.rom", percent));
  ASSERT_EQ(FirstDifference(CliBoard::ReadFile(board.Path("backup.rom")), original), -1);

  const CliResult restore = board.Run({"flash", "--yes", "--no-backup", "backup.rom"});
  ASSERT_EQ(restore.status, 0) << restore.out << restore.err;
  EXPECT_EQ(FirstDifference(board.Rom(), original), -1) << restore.out;
}

std::string CutName(const ::testing::TestParamInfo<std::tuple<PartBoard, int>>& info) {
  return std::string(std::get<0>(info.param).name) + "_At" +
         std::to_string(std::get<1>(info.param)) + "Percent";
}

INSTANTIATE_TEST_SUITE_P(PartsAndPoints, CutFlash,
                         ::testing::Combine(::testing::ValuesIn(kBoards),
                                            ::testing::Values(1, 40, 95)),
                         CutName);

}  // namespace
}  // namespace vrx::test
