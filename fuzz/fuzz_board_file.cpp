// Arbitrary text as a simulated board file: it parses or says why, with
// the file and line in the reason; a ROM it names cannot be read here.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_platform.h"
#include "sim/board_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static vrx::fuzz::QuietPlatform files;
  vrx::sim::BoardConfig board;
  std::string error;
  const bool ok = vrx::sim::ParseBoard(std::string_view(reinterpret_cast<const char*>(data), size),
                                       "fuzz.board", files, board, error);
  if (!ok && error.rfind("fuzz.board:", 0) != 0) __builtin_trap();
  if (ok && (board.rom_type > 15 || board.rev_nibble > 15)) __builtin_trap();
  if (ok && board.rom_contents.size() > vrx::sim::kMaxRomFileSize) __builtin_trap();
  return 0;
}
