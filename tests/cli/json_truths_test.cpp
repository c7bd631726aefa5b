// What --json documents say beyond the reply's fields: whether info compared
// the file with a ROM at all, and failures without the arrays they never fill.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "cli_run.h"

namespace vrx::test {
namespace {

// Runs info on a file equal to the board's ROM and on one that differs, each with and without the
// simulated adapter. Without a comparison rom_matches must be null, not false, so that a script
// cannot take "not compared" for "differs".
TEST(JsonInfo, SaysWhetherTheRomWasComparedAndWhatItFound) {
  CliBoard board(SampleImage("sample-7a10.rom"));
  board.WriteFile(board.Path("same.rom"), SampleImage("sample-7a10.rom"));
  board.WriteFile(board.Path("other.rom"), SampleImage("sample-7a10-v2.rom"));
  const struct {
    const char* file;
    bool sim;  // without it no adapter is reached: the file alone is read
    bool compared;
    Json::Kind matches_kind;
    bool matches;
  } cases[] = {
      {"same.rom", true, true, Json::kBool, true},
      {"other.rom", true, true, Json::kBool, false},
      {"same.rom", false, false, Json::kNull, false},
      {"other.rom", false, false, Json::kNull, false},
  };
  for (const auto& c : cases) {
    const CliResult r = board.Run({"--json", "info", c.file}, c.sim);
    // A mismatch is a finding, not a failure: other.rom exits with 0 too.
    ASSERT_EQ(r.status, 0) << c.file << r.err;
    Json doc;
    ASSERT_TRUE(ParseJson(r.out, doc)) << r.out;
    EXPECT_EQ(doc["rom_compared"].kind, Json::kBool) << r.out;
    EXPECT_EQ(doc["rom_compared"].boolean, c.compared) << c.file << c.sim;
    // The kind has to be checked as well: the boolean is expected to be false both for a real
    // mismatch and for null, so alone it could not tell them apart.
    EXPECT_EQ(doc["rom_matches"].kind, c.matches_kind) << c.file << c.sim;
    EXPECT_EQ(doc["rom_matches"].boolean, c.matches) << c.file << c.sim;
  }
}

// Both files verify with status 0, as image.rom equals the start of the part; only
// whole_part_compared shows that the 0xFF bytes after the image went unchecked.
TEST(JsonVerify, SaysWhetherEveryByteOfThePartWasCompared) {
  std::vector<uint8_t> whole = SampleImage("sample-7a10.rom");
  whole.resize(0x20000, 0xFF);
  CliBoard board(whole);
  board.WriteFile(board.Path("whole.rom"), whole);
  board.WriteFile(board.Path("image.rom"), SampleImage("sample-7a10.rom"));
  for (const auto& [file, compared] : {std::pair{"whole.rom", true}, {"image.rom", false}}) {
    const CliResult r = board.Run({"--json", "verify", file});
    ASSERT_EQ(r.status, 0) << file << r.err;
    Json doc;
    ASSERT_TRUE(ParseJson(r.out, doc)) << r.out;
    // The size of the part, 131072 bytes, also for the shorter image.rom.
    EXPECT_EQ(doc["part_bytes"].number, 0x20000) << r.out;
    EXPECT_EQ(doc["whole_part_compared"].kind, Json::kBool) << r.out;
    EXPECT_EQ(doc["whole_part_compared"].boolean, compared) << r.out;
  }
}

TEST(JsonFailure, LeavesOutTheArraysThatHoldOnlyZeros) {
  // A part erased throughout: save has nothing to save.
  CliBoard board(std::vector<uint8_t>(0x20000, 0xFF));
  const CliResult r = board.Run({"--json", "save", "out.rom"});
  ASSERT_EQ(r.status, 1) << r.out << r.err;
  Json doc;
  ASSERT_TRUE(ParseJson(r.out, doc)) << r.out;
  EXPECT_FALSE(doc["error"].text.empty()) << r.out;
  EXPECT_EQ(doc["file_info"].kind, Json::kObject) << r.out;  // the reply's other fields stay
  // Counts the key itself, so an empty array or a null under that name would fail too.
  EXPECT_EQ(doc.members.count("mode_register_values"), 0u) << r.out;
  // Covers arrays under other names: one that stays needs a nonzero number, and an empty one fails
  // because any_of over no items is false.
  for (const auto& [key, value] : doc.members) {
    if (value.kind != Json::kArray) continue;
    EXPECT_TRUE(std::any_of(value.items.begin(), value.items.end(),
                            [](const Json& v) { return v.number != 0; }))
        << key;
  }
}

}  // namespace
}  // namespace vrx::test
