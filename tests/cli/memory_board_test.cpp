// A simulated board without `persist 1` (the sample boards) keeps its ROM in
// memory: a run that writes the part says once that the next run starts
// from the board's ROM file again; a board that keeps its ROM in its file,
// and a run that only reads, say nothing of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "cli_run.h"

namespace vrx::test {
namespace {

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

constexpr char kSerialBoard[] =
    "vendor_id 0x1E5A\ndevice_id 0x7A10\nrom_type 11\nflash st-m25p10\nclock virtual\n"
    "timing datasheet\n";

TEST(MemoryBoard, AWriteSaysOnceThatItIsGoneWithTheRun) {
  const std::vector<uint8_t> rom = SampleImage("sample-7a10.rom");
  CliBoard board(rom);  // persist 1: its rom.bin is the part
  board.WriteFile(board.Path("v2.rom"), SampleImage("sample-7a10-v2.rom"));
  board.WriteFile(board.Path("same.rom"), rom);
  std::ofstream(board.Path("memory.board")) << kSerialBoard << "rom rom.bin\npersist 0 ; sample\n";
  std::ofstream(board.Path("no-persist-line.board")) << kSerialBoard << "rom rom.bin\n";
  std::ofstream(board.Path("no-rom.board")) << kSerialBoard << "persist 1\n";
  std::vector<uint8_t> whole = SampleImage("sample-7a10-v2.rom");
  whole.resize(0x20000, 0xFF);
  board.WriteFile(board.Path("whole.rom"), whole);

  const std::string memory = "this simulated board keeps its ROM in memory only (";
  const struct {
    std::vector<std::string> args;
    std::string says;  // empty: no note
  } cases[] = {
      {{"flash", "--yes", "--no-backup", "--sim", "memory.board", "v2.rom"},
       memory + "persist 0 in memory.board): the next command starts from its ROM file again; "
                "to keep what is written, copy the board file and its rom file and set persist 1"},
      {{"flash", "--yes", "--no-backup", "--sim", "no-persist-line.board", "v2.rom"},
       memory + "persist 0 in no-persist-line.board)"},
      {{"flash", "--yes", "--no-backup", "--sim", "no-rom.board", "v2.rom"},
       memory + "it names no rom file): the next command starts from an erased part again"},
      {{"restore", "--yes", "--sim", "memory.board", "whole.rom"}, memory},
      {{"raw", "2", "--source", "1", "--yes", "--no-backup", "--image", "v2.rom", "--sim",
        "memory.board"},
       memory},
      {{"verify", "--sim", "memory.board", "same.rom"}, ""},
      {{"save", "--sim", "memory.board", "saved.rom"}, ""},
      {{"flash", "--yes", "--no-backup", "--sim", "board.board", "v2.rom"}, ""},
  };
  for (const auto& c : cases) {
    const CliResult r = board.Run(c.args, false);
    EXPECT_EQ(r.status, 0) << c.args[0] << r.err;
    if (c.says.empty()) {
      EXPECT_EQ(Count(r.err, "in memory only"), 0u) << c.args[0] << r.err;
    } else {
      EXPECT_EQ(Count(r.err, "in memory only"), 1u) << c.args[0] << r.err;
      EXPECT_EQ(Count(r.err, "vrxflash: " + c.says), 1u) << c.args[0] << r.err;
    }
  }
  // Only the flash on the board that keeps its ROM in rom.bin changed it.
  const std::vector<uint8_t> v2 = SampleImage("sample-7a10-v2.rom");
  const std::vector<uint8_t> now = board.Rom();
  EXPECT_TRUE(std::equal(v2.begin(), v2.end(), now.begin()));
}

}  // namespace
}  // namespace vrx::test
