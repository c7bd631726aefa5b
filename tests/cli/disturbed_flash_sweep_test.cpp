// Flashes disturbed the ways a user's machine disturbs them: a kill at a
// random point, the driver refusing from a random request on, a closed
// standard stream, a broken pipe, images of random lengths, and detect on an
// unprotected part with a weak cell. After each run one of two things holds:
// vrxflash exited 0 and the part holds the new image with every byte past
// it as it was, or the part is as it was, directly or after
// `vrxflash restore` of the backup the run left. Nothing else is allowed.
//
// VRX_SWEEP_RUNS (runs per kind of part, default 12) and VRX_SWEEP_SEED
// widen the sweep by hand; the default is what every test run covers.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "builders/integrity_stamp.h"
#include "cli_run.h"

namespace vrx::test {
namespace {

constexpr uint32_t kPartSize = 0x20000;

struct PartKind {
  const char* name;
  const char* lines;
};

constexpr PartKind kKinds[] = {
    {"serial ST", "rom_type 11\nflash st-m25p10\n"},
    {"serial ATMEL", "rom_type 9\nflash atmel-at25f1024\n"},
    {"serial generic", "rom_type 15\nflash nx25f011b\nreg 0x1C4 0x00050000\n"},
    {"parallel byte-program", "rom_type 4\nflash sst39sf010a\nwiring straight\n"},
    {"parallel byte-program, swapped", "rom_type 4\nflash sst39sf010a\nwiring swapped\n"},
    {"parallel page-write", "rom_type 8\nflash at29c010a\nwiring straight\n"},
    {"parallel page-write, swapped", "rom_type 8\nflash at29c010a\nwiring swapped\n"},
};

enum class Disturbance { kNone, kKill, kDriverFails, kClosedStderr, kBrokenPipe, kWeakCellDetect };
constexpr int kDisturbances = 6;

const char* Name(Disturbance d) {
  switch (d) {
    case Disturbance::kNone: return "none";
    case Disturbance::kKill: return "kill";
    case Disturbance::kDriverFails: return "driver refuses";
    case Disturbance::kClosedStderr: return "stderr closed";
    case Disturbance::kBrokenPipe: return "broken pipe";
    case Disturbance::kWeakCellDetect: return "weak cell during detect";
  }
  return "?";
}

int Setting(const char* name, int fallback) {
  const char* text = std::getenv(name);
  return text ? std::atoi(text) : fallback;
}

// A valid image of `blocks` × 512 bytes grown from the v2 sample: its
// length byte set and its integrity record made again for its bytes, which
// makes its 8-bit sum 0 as well.
std::vector<uint8_t> ImageOfBlocks(int blocks, std::mt19937& random) {
  std::vector<uint8_t> image = SampleImage("sample-7a10-v2.rom");
  const std::size_t length = static_cast<std::size_t>(blocks) * 512;
  const std::size_t original = image.size();
  image.resize(length);
  for (std::size_t i = original; i < length; ++i) image[i] = static_cast<uint8_t>(random());
  image[2] = static_cast<uint8_t>(blocks);
  // A few sums no record can balance: the last byte, filler, is moved on.
  for (int tries = 0; tries < 256; ++tries, ++image[length - 1])
    if (StampIntegrityRecord(image, static_cast<uint32_t>(length))) return image;
  throw std::runtime_error("no integrity record fits the image");
}

// The part as a user's card holds it: the sample image, then bytes of its
// own that no image file carries.
std::vector<uint8_t> StartingPart(std::mt19937& random) {
  std::vector<uint8_t> part = SampleImage("sample-7a10.rom");
  const std::size_t image = part.size();
  part.resize(kPartSize);
  for (std::size_t i = image; i < kPartSize; ++i) part[i] = static_cast<uint8_t>(random());
  return part;
}

std::string FirstDifference(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want) {
  if (got.size() != want.size())
    return "size " + std::to_string(got.size()) + ", not " + std::to_string(want.size());
  for (std::size_t i = 0; i < got.size(); ++i)
    if (got[i] != want[i]) return "first difference at " + std::to_string(i);
  return "";
}

class Sweep {
 public:
  Sweep(const PartKind& kind, std::mt19937& random)
      : kind_(kind), random_(random), before_(StartingPart(random)), board_(before_) {}

  void WriteBoard(const std::string& fault, bool protect) {
    std::ofstream(board_.board()) << "vendor_id 0x1E5A\ndevice_id 0x7A10\n"
                                  << kind_.lines << "protect " << (protect ? "on" : "off")
                                  << "\nrom rom.bin\npersist 1\nclock virtual\n"
                                     "timing datasheet\n"
                                  << fault;
  }

  // One run; an empty text when the part ended as the rules say. After a
  // run that broke them the part is put back by hand, so that the next run
  // starts from a part this sweep knows.
  std::string Run(Disturbance disturbance) {
    const std::string problem =
        disturbance == Disturbance::kWeakCellDetect ? DetectWithWeakCell() : Flash(disturbance);
    if (!problem.empty()) CliBoard::WriteFile(board_.Path("rom.bin"), before_);
    return problem;
  }

 private:
  std::string Flash(Disturbance disturbance) {
    const int blocks = std::uniform_int_distribution<int>(96, 240)(random_);
    const std::vector<uint8_t> image = ImageOfBlocks(blocks, random_);
    CliBoard::WriteFile(board_.Path("new.rom"), image);
    std::filesystem::remove(board_.Path("backup.rom"));
    const std::vector<std::string> args = {"flash", "--yes", "--backup", "backup.rom", "new.rom"};
    WriteBoard(disturbance == Disturbance::kDriverFails
                   ? "fault driver-fail-after " +
                         std::to_string(std::uniform_int_distribution<int>(1, 600)(random_)) +
                         "\n"
                   : "",
               true);

    int status = -1;
    last_err_.clear();
    switch (disturbance) {
      case Disturbance::kKill: status = RunAndKill(args); break;
      case Disturbance::kClosedStderr: status = RunInShell(args, "2>&-"); break;
      case Disturbance::kBrokenPipe: status = RunIntoClosedPipe(args); break;
      default: {
        const CliResult r = board_.Run(args);
        status = r.status;
        last_err_ = r.err;
        break;
      }
    }
    WriteBoard("", true);
    return Judge(status, image, "flash of " + std::to_string(blocks * 512) + " bytes");
  }

  // detect on an unprotected part with a weak cell in the range the
  // protection test writes.
  std::string DetectWithWeakCell() {
    const int offset = std::uniform_int_distribution<int>(0, 0xBFFF)(random_);
    WriteBoard("fault bitflip " + std::to_string(offset) + "\n", false);
    const CliResult r = board_.Run({"detect"});
    WriteBoard("", true);
    const std::vector<uint8_t> after = board_.Rom();
    if (after == before_) return "";
    // The part changed: detect must have said so and left a copy that puts
    // it back.
    const std::string marker = "vrxflash restore --yes --sim ";
    const std::size_t at = r.err.find(marker);
    if (at == std::string::npos)
      return "detect (weak cell at " + std::to_string(offset) + ") changed the part (" +
             FirstDifference(after, before_) + ") and printed no restore command:\n" + r.err;
    std::string copy = r.err.substr(r.err.find(' ', at + marker.size()) + 1);
    copy = copy.substr(0, copy.find('\n'));
    if (copy.size() > 1 && copy.front() == '\'') copy = copy.substr(1, copy.size() - 2);
    const CliResult restored = board_.Run({"restore", "--yes", copy});
    if (restored.status != 0) return "restore of the detect copy failed:\n" + restored.err;
    const std::string left = FirstDifference(board_.Rom(), before_);
    return left.empty() ? "" : "the detect copy did not restore the part: " + left;
  }

  std::string Judge(int status, const std::vector<uint8_t>& image, const std::string& what) {
    const std::vector<uint8_t> after = board_.Rom();
    std::vector<uint8_t> flashed = before_;
    std::copy(image.begin(), image.end(), flashed.begin());
    if (status == 0) {
      if (after != flashed)
        return what + " exited 0 but the part does not hold the image with the rest kept: " +
               FirstDifference(after, flashed);
      before_ = after;
      return "";
    }
    if (after == before_ || after == flashed) {
      before_ = after;
      return "";
    }
    const std::string backup = board_.Path("backup.rom");
    if (!std::filesystem::exists(backup))
      return what + " failed (" + std::to_string(status) +
             ") and changed the part, with no backup left: " + FirstDifference(after, before_);
    const std::string held = FirstDifference(CliBoard::ReadFile(backup), before_);
    if (!held.empty()) return what + ": the backup is not the part as it was: " + held;
    const CliResult restored = board_.Run({"restore", "--yes", "backup.rom"});
    if (restored.status != 0)
      return what + " exited " + std::to_string(status) + ", restore exited " +
             std::to_string(restored.status) + ":\n" + restored.err + "\nflash said:\n" + last_err_;
    const std::string left = FirstDifference(board_.Rom(), before_);
    return left.empty() ? "" : what + ": restore left the part changed: " + left;
  }

  std::string Command(const std::vector<std::string>& args) const {
    std::string command = "cd " + ShellQuoted(board_.dir()) +
                          " && env -u VRXVBIOS_BACKEND -u VRXVBIOS_SIM -u VRXVBIOS_HOME " +
                          ShellQuoted(VRX_BINARY_DIR "/vrxflash") + " " + ShellQuoted(args[0]) +
                          " --sim " + ShellQuoted(board_.board());
    for (std::size_t i = 1; i < args.size(); ++i) command += " " + ShellQuoted(args[i]);
    return command + " </dev/null";
  }

  int RunInShell(const std::vector<std::string>& args, const std::string& redirections) const {
    const int raw = std::system((Command(args) + " >/dev/null " + redirections).c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  }

  // Both streams into a pipe whose reader leaves after its first line.
  int RunIntoClosedPipe(const std::vector<std::string>& args) const {
    const std::string rc = board_.Path(".rc");
    const std::string command =
        "{ " + Command(args) + "; echo $? >" + ShellQuoted(rc) + "; } 2>&1 | head -1 >/dev/null";
    std::system(command.c_str());
    const std::string text = ReadText(rc);
    std::filesystem::remove(rc);
    return text.empty() ? -1 : std::atoi(text.c_str());
  }

  // Killed once its progress reaches a random percentage (or at a random
  // moment before programming when that percentage is 0).
  int RunAndKill(const std::vector<std::string>& args) {
    const int percent = std::uniform_int_distribution<int>(0, 99)(random_);
    const std::string out = board_.Path(".out"), err = board_.Path(".err");
    const pid_t child = StartVrxflash(board_, [&] {
      std::vector<std::string> words = args;
      words.insert(words.begin() + 1, {"--sim", board_.board()});
      return words;
    }(), out, err);
    const std::string wanted = "progress: " + std::to_string(percent) + "%";
    int status = 0;
    for (;;) {
      if (waitpid(child, &status, WNOHANG) == child) break;
      if (percent == 0 || ReadText(err).find(wanted) != std::string::npos) {
        if (percent == 0) std::this_thread::sleep_for(std::chrono::microseconds(random_() % 20000));
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    std::filesystem::remove(out);
    std::filesystem::remove(err);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  std::string last_err_;
  const PartKind& kind_;
  std::mt19937& random_;
  std::vector<uint8_t> before_;
  CliBoard board_;
};

TEST(DisturbedFlashSweep, EveryPartEndsAsReportedOrRestoresFromItsBackup) {
  const int runs = Setting("VRX_SWEEP_RUNS", 12);
  const unsigned seed = static_cast<unsigned>(Setting("VRX_SWEEP_SEED", 20270101));
  std::mt19937 random(seed);
  for (const PartKind& kind : kKinds) {
    Sweep sweep(kind, random);
    for (int run = 0; run < runs; ++run) {
      const auto disturbance = static_cast<Disturbance>(run % kDisturbances);
      const std::string problem = sweep.Run(disturbance);
      EXPECT_EQ(problem, "") << kind.name << ", run " << run << " (" << Name(disturbance)
                             << "), seed " << seed;
    }
  }
}

}  // namespace
}  // namespace vrx::test
