// What the editing tests share: an intact image for device 0x7A20 with init
// blocks, register tables, a PLL block, clock, TV and multimedia tables and a
// valid integrity record, all built from the image format; walkers that list
// a table's entries straight from the format; an independent check of the
// integrity record; and a request that asks for no change at all.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "builders/image_builder.h"
#include "builders/table_builder.h"
#include "vrxvbios/vrx_diag.h"

namespace vrx::test {

// One register-table entry: 'W' plain write (a = value), 'M' masked write
// (a = AND mask, b = OR value), 'D' delay (a = delay value).
struct RegEntry {
  char kind;
  uint16_t reg;
  uint32_t a = 0;
  uint32_t b = 0;
};

// One PLL init block entry: 'W' plain write, 'M' byte-masked write, 'S' step.
struct PllEntry {
  char kind;
  uint8_t index;  // the step code for 'S'
  uint32_t value = 0;
  uint8_t lane = 0, and_byte = 0, or_byte = 0;
};

struct EditFixture {
  ImageRecipe recipe;
  std::vector<RegEntry> first, second, third, fourth;
  std::vector<PllEntry> pll;
  // New values for the plain writes of a register / PLL index.
  std::map<uint16_t, uint32_t> reg_values;
  std::map<uint8_t, uint32_t> pll_values;
  uint8_t pll_revision = 16;
};

constexpr uint32_t kRecordAt = 0x0480;
constexpr uint32_t kMirrorBase = 0x74;

// The standard-kind image (configuration codes "N4 DDS1") for device 0x7A20.
EditFixture DefaultFixture();

struct BuiltImage {
  std::vector<uint8_t> bytes;  // recipe.length bytes, as a file holds them
  InitTablesAt at;
};
// With `stamp` the image gets a valid integrity record; without, the record
// area is left as the builder wrote it (zeros).
BuiltImage BuildImage(const EditFixture& fixture, bool stamp = true);

// The entries of the register table / PLL block at `at`, one text each,
// read from the image by the format; and the same texts made from the
// fixture's own entry lists (with its new values applied).
std::vector<std::string> WalkRegisterTable(const std::vector<uint8_t>& image, int32_t at);
std::vector<std::string> WalkPllBlock(const std::vector<uint8_t>& image, int32_t at);
std::vector<std::string> Describe(const std::vector<RegEntry>& entries,
                                  const std::map<uint16_t, uint32_t>& values);
std::vector<std::string> Describe(const std::vector<PllEntry>& entries,
                                  const std::map<uint8_t, uint32_t>& values);

// Every register table and the PLL block as a fixture with new values expects them.
void ExpectTables(const std::vector<uint8_t>& image, const BuiltImage& layout,
                  const EditFixture& expected);

// Checks a rebuilt record from its format alone: sum and hash copies agree
// with the image's own sum and hash, the fields the rebuild resets hold
// their reset values, the image sums to 0 modulo 256.
::testing::AssertionResult RecordIsValid(const std::vector<uint8_t>& image);

// The integrity report the library must have written for `image`.
std::string ExpectedReport(const std::vector<uint8_t>& image);

// `expected` with the 64 record bytes taken from `actual`.
std::vector<uint8_t> WithRecordOf(std::vector<uint8_t> expected, const std::vector<uint8_t>& actual);

// Empty when equal, else the sizes and the first differing offset.
std::string FirstDifference(const std::vector<uint8_t>& actual, const std::vector<uint8_t>& expected);

// A request that changes nothing of the fixture's image (flags 0, clocks the
// image's own, empty TV and multimedia texts).
std::unique_ptr<DiagRequest> UnchangedEdit(const EditFixture& fixture, int16_t operation);

// 2026/03/14 15:09, the edit date the tests' clock shows.
std::tm EditTime();
inline const char* const kEditDate = "2026/03/14 15:09";

uint16_t WordAt(const std::vector<uint8_t>& image, uint32_t at);

}  // namespace vrx::test
