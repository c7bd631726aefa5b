// vrxflash diff and the documents of the file commands: what vrxflash prints
// for a file without an adapter is what the web page's module gives for the
// same bytes and names, byte for byte.
#include <gtest/gtest.h>

#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "cli_run.h"
#include "vrx_file.h"

namespace vrx::test {
namespace {

// Runs vrxflash's file commands and calls the matching vrx_file_* function on the same bytes and
// names, then compares output and exit status exactly. Files are written into a CliBoard's
// directory for the program, while the module takes them from memory. Each module result is held
// in a Result, which frees it at the end of its scope, so its text and JSON are read while it
// lives. The first test instead checks diff's statuses against a fixed table.
struct Free {
  void operator()(VrxFileResult* r) const { vrx_result_free(r); }
};
using Result = std::unique_ptr<VrxFileResult, Free>;

std::vector<uint8_t> Changed(std::vector<uint8_t> bytes, uint32_t at) {
  // XOR with a nonzero value always changes the byte, whatever it held, and keeps the size; at()
  // throws if the offset is past the end.
  bytes.at(at) ^= 0x21;
  return bytes;
}

TEST(VrxflashDiff, ExitStatusesAreThoseOfCmpAndUsageErrorsThoseOfEveryCommand) {
  const std::vector<uint8_t> a = SampleImage("sample-7a10.rom");
  CliBoard board(a);
  CliBoard::WriteFile(board.Path("a.rom"), a);
  CliBoard::WriteFile(board.Path("same.rom"), a);
  CliBoard::WriteFile(board.Path("b.rom"), Changed(a, 0x300));
  // Status 0 is for equal files, 1 for different ones, 2 for a file that cannot be read (a missing
  // one on either side, or a directory) and 64 for a wrong number of names.
  const struct {
    std::vector<std::string> args;
    int status;
  } cases[] = {
      {{"diff", "a.rom", "same.rom"}, 0},
      {{"diff", "a.rom", "b.rom"}, 1},
      {{"diff", "a.rom", "missing.rom"}, 2},
      {{"diff", "missing.rom", "a.rom"}, 2},
      {{"diff", "a.rom", "."}, 2},
      {{"diff", "a.rom"}, 64},
      {{"diff", "a.rom", "b.rom", "c.rom"}, 64},
  };
  for (const auto& c : cases) {
    const CliResult r = board.Run(c.args, false);
    EXPECT_EQ(r.status, c.status) << c.args.back() << "\n" << r.err;
    // Each case runs again with --json last; the status must not change, and even a usage error
    // must still print a document that parses and repeats it.
    const CliResult json = board.Run([&] {
      std::vector<std::string> args = c.args;
      args.push_back("--json");
      return args;
    }(), false);
    EXPECT_EQ(json.status, c.status) << c.args.back();
    Json document;
    ASSERT_TRUE(ParseJson(json.out, document)) << json.out;
    EXPECT_EQ(document["exit"].number, c.status) << json.out;
  }
  const CliResult missing = board.Run({"diff", "a.rom", "missing.rom"}, false);
  // Compared whole, so any further line on the standard error fails the test.
  EXPECT_EQ(missing.err, "vrxflash: cannot read missing.rom: No such file or directory\n");
}

// The names of the page's own test: a leading "-" (after "--"), spaces and
// the characters JSON and the page's markup escape.
TEST(VrxflashDiff, TextAndDocumentAreTheModulesForTheSameFiles) {
  const std::vector<uint8_t> a = SampleImage("sample-7a10.rom");
  // In turn: identical bytes, one changed byte, another sample image, six bytes that are no image,
  // and the first 20000 bytes of the same image.
  const std::vector<uint8_t> others[] = {a, Changed(a, 0x300), SampleImage("sample-7a20.rom"),
                                         {'n', 'o', 't', 'e', 's', '\n'},
                                         std::vector<uint8_t>(a.begin(), a.begin() + 20000)};
  CliBoard board(a);
  const std::string a_name = "-a & <b> \"c\".rom";
  CliBoard::WriteFile(board.Path(a_name), a);
  for (const std::vector<uint8_t>& b : others) {
    CliBoard::WriteFile(board.Path("b.rom"), b);
    // The names are passed exactly as the program gets them, since they take part in the output
    // being compared.
    const Result module(vrx_file_diff(a.data(), a.size(), a_name.c_str(), b.data(), b.size(), "b.rom"));
    const CliResult text = board.Run({"diff", "--", a_name, "b.rom"}, false);
    EXPECT_EQ(text.out, vrx_result_text(module.get()));
    EXPECT_EQ(text.status, vrx_result_status(module.get()));
    // --json has to stand before "--", after which every argument is taken as a file name.
    const CliResult json = board.Run({"diff", "--json", "--", a_name, "b.rom"}, false);
    // The program ends the document with a newline that the module's string lacks; the text above
    // is compared without adding one.
    EXPECT_EQ(json.out, std::string(vrx_result_json(module.get())) + "\n");
  }
}

// info, tables, map and edit: their documents with "exit" and "error", for
// sound, damaged, foreign and refused files and edits.
TEST(ModuleDocuments, AreVrxflashsJsonByteForByte) {
  const std::vector<uint8_t> sample = SampleImage("sample-7a10.rom");
  std::vector<uint8_t> bad_tables = sample;
  // Little-endian 0xFFF0, or 65520, while the sample is 49152 bytes long.
  bad_tables[0x48] = 0xF0, bad_tables[0x49] = 0xFF;  // a BIOS header pointer out of the file
  // The last entry is one byte longer than 16 MiB.
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
  } files[] = {
      {"sample.rom", sample},
      {"cut.rom", {sample.begin(), sample.begin() + 20000}},
      {"notes.txt", {'n', 'o', 't', 'e', 's', '\n'}},
      {"bad.rom", bad_tables},
      {"huge.rom", std::vector<uint8_t>((16u << 20) + 1)},
  };
  CliBoard board(sample);
  using Call = VrxFileResult* (*)(const uint8_t*, size_t, const char*);
  const struct {
    const char* command;
    Call call;
  } commands[] = {{"info", &vrx_file_info}, {"tables", &vrx_file_tables}, {"map", &vrx_file_map}};
  for (const auto& f : files) {
    // These files stay on the board, and the edit loop below reads three of them back.
    CliBoard::WriteFile(board.Path(f.name), f.bytes);
    for (const auto& c : commands) {
      const Result module(c.call(f.bytes.data(), f.bytes.size(), f.name));
      const CliResult cli = board.Run({c.command, "--json", f.name}, false);
      EXPECT_EQ(cli.out, std::string(vrx_result_json(module.get())) + "\n") << c.command << " " << f.name;
      EXPECT_EQ(cli.status, vrx_result_status(module.get())) << c.command << " " << f.name;
    }
  }

  // From no flags at all, through accepted and malformed values and a register that set 1 does not
  // write, to a stray argument.
  const std::vector<std::vector<std::string>> edits = {
      {},
      {"--part-number", "113-7A100-555"},
      {"--header-word-28", "x"},
      {"--header-bytes", "99.1.0.1"},
      {"--memory-clock", "200"},
      {"--register", "reg-0x10c=0x55", "--apply-registers", "1"},
      {"extra"},
  };
  for (const char* name : {"sample.rom", "notes.txt", "huge.rom"}) {
    const std::vector<uint8_t> bytes = CliBoard::ReadFile(board.Path(name));
    for (const std::vector<std::string>& flags : edits) {
      std::string lines;
      // The module takes the arguments as one string, each ended by a newline:
      // "--memory-clock\n200\n". No flags give an empty string.
      for (const std::string& f : flags) lines += f + "\n";
      // The edit stamps the minute: the run is made again if the minute
      // turned while it ran.
      for (int attempt = 0; attempt < 2; ++attempt) {
        // Every run starts without an out.rom, so none depends on what an earlier edit left.
        std::remove(board.Path("out.rom").c_str());
        const std::time_t now = std::time(nullptr);
        const std::tm local = *std::localtime(&now);
        // std::tm counts years from 1900 and months from 0, so 125 and 0 become 2025 and 1.
        const VrxFileTime minute{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                                 local.tm_hour, local.tm_min};
        std::vector<std::string> args = {"edit", "--json", name, "out.rom"};
        args.insert(args.end(), flags.begin(), flags.end());
        const CliResult cli = board.Run(args, false);
        // Adding 100 and dropping the first digit pads the minute to two places: 7 gives "107",
        // then "07". If the clock now shows another minute, the program may have stamped either
        // one, so the outputs are not compared.
        if (LocalMinute().substr(14) != std::to_string(100 + local.tm_min).substr(1)) continue;
        const Result module(vrx_file_edit(bytes.data(), bytes.size(), name, "out.rom",
                                          lines.c_str(), &minute));
        EXPECT_EQ(cli.out, std::string(vrx_result_json(module.get())) + "\n") << name << " " << lines;
        EXPECT_EQ(cli.status, vrx_result_status(module.get())) << name << " " << lines;
        break;
      }
    }
  }
}

}  // namespace
}  // namespace vrx::test
