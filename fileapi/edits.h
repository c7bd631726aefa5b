// The edit flags of `edit` and `flash`, and the edit fields of a request
// built from them. A flag not given keeps the source image's value.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "command_line.h"
#include "core/result.h"
#include "vrxvbios/vrx_diag.h"

namespace vrx::fileapi {

struct EditOptions {
  std::optional<std::string> part_number;
  std::optional<std::array<uint8_t, 4>> header_bytes;
  std::optional<uint16_t> header_word_28;
  std::optional<uint16_t> header_word_30;
  std::optional<float> memory_clock_mhz;
  std::optional<float> engine_clock_mhz;
  std::optional<std::string> tv_standard;  // normalised hexadecimal text
  std::optional<std::string> multimedia;   // normalised "%02x " per byte
  // One --register flag: the name as given, the register_values indices it
  // sets (two where the kinds of image differ) and the value.
  struct Register {
    std::string name;
    std::vector<int> indices;
    uint32_t value = 0;
  };
  std::vector<Register> registers;
  int apply_registers = 0;  // 0, 1 or 2

  bool Any() const;
};

// The option definitions of the edit flags, for ParseArgs.
std::span<const OptionDef> EditOptionDefs();

// Reads the edit flags out of a parsed command line. Fails with a usage
// error when a value is malformed.
Result ReadEditOptions(const ParsedArgs& args, EditOptions& edits);

// What the source image holds: its information block (from the load and
// compare operation) and, when registers are applied, its table reply.
struct SourceImage {
  const DiagImageInfo* info = nullptr;
  const DiagReply* tables = nullptr;
};

// Fills the edit fields of `request`: the flags given, and the source
// image's own values for the rest. A kept clock that cannot be handed back
// exactly adds a warning (a sentence without a program name) to `warnings`.
void FillEditFields(const EditOptions& edits, const SourceImage& source, DiagRequest& request,
                    std::vector<std::string>& warnings);

// The MHz value that hands a clock (10 kHz units) back unchanged: the
// library takes a clock as unchanged only when MHz * 100 equals it exactly
// in float arithmetic. `exact` is false for the clocks no float gives back;
// `mhz` then still truncates to the same clock word.
struct ClockValue {
  float mhz;
  bool exact;
};
ClockValue MegahertzFor(float clock_10khz);

}  // namespace vrx::fileapi
