/*
 * Builds test images, runs one flash request against a simulated board and collects everything the
 * tests compare afterwards. RunFlash sets up a new board and RunFlashOn reuses an existing one;
 * both end in RunRequest, which fills the request, runs it and copies reply and ROM into a
 * FlashOutcome. Progress values reach that outcome through a file-wide pointer, so requests must
 * run one at a time.
 */
#include "flash_run.h"

#include <algorithm>
#include <cstring>

#include "support/sim_fixture.h"

namespace vrx::test {

namespace {

// The callback receives only a percentage, so its destination has to live outside it; null means
// values are dropped.
std::vector<int32_t>* g_progress = nullptr;

void RecordProgress(int32_t percent) {
  if (g_progress) g_progress->push_back(percent);
}

FlashOutcome RunRequest(SimBoard& board, const std::string& path) {
  FlashOutcome out;
  out.board_ok = true;
  out.image_path = path;

  auto request = NewRequest(2);
  auto reply = NewReply();
  std::strncpy(request->image_path, path.c_str(), sizeof request->image_path - 1);
  request->source = 1;
  VRX_ProgressCallback callback = RecordProgress;
  std::memcpy(request->progress_callback, &callback, sizeof callback);

  // Set only around Run: out is a local, and a later callback must not write through a stale
  // pointer.
  g_progress = &out.progress;
  out.status = board.Run(*request, *reply);
  g_progress = nullptr;

  // strnlen bounds the copy when the text fills its array without a terminator.
  out.message = std::string(reply->message, strnlen(reply->message, sizeof reply->message));
  out.flash_result = reply->flash_result;
  out.rom_id = reply->rom_id;
  out.rom_capacity = reply->rom_capacity;
  out.rom_text_50 = std::string(reply->rom_info.text_50,
                                strnlen(reply->rom_info.text_50, sizeof reply->rom_info.text_50));
  out.rom = board.Rom();
  return out;
}

}  // namespace

std::vector<uint8_t> TestImage(const std::string& text, uint32_t length, uint16_t device_id) {
  ImageRecipe recipe;
  recipe.length = length;
  recipe.device_id = device_id;
  recipe.text_50 = text;
  ImageBuilder builder(recipe);
  if (length > 0x1001) {
    std::vector<uint8_t> pattern(length - 1 - 0x1000);
    // The seed uses the text's length, not its characters, so equally long texts for one device
    // share a pattern.
    uint32_t x = 0x12345678u ^ static_cast<uint32_t>(text.size() * 977u + device_id);
    for (auto& b : pattern) {
      x = x * 1103515245u + 12345u;
      b = static_cast<uint8_t>(x >> 16);
    }
    // For 0xC000 bytes the pattern has 45055 bytes and ends at 0xBFFE, leaving 0xBFFF free for the
    // checksum.
    builder.PlaceBlob(0x1000, pattern);
  }
  builder.FixChecksum();
  return builder.Bytes();
}

const std::string kHoldsNew = "The part holds the new image, verified.";
const std::string kHoldsOld = "The part still holds its old contents, verified.";

std::string HoldsNeither(size_t first_new, size_t part_size) {
  return "The part holds neither the new image nor its old contents (the first " +
         std::to_string(first_new) + " of " + std::to_string(part_size) +
         " bytes read back as the new ones): program it again before the board is restarted.";
}

std::string HoldsLine(const std::vector<uint8_t>& reads, const std::vector<uint8_t>& intended,
                      const std::vector<uint8_t>& old) {
  // The new image is tested first, so it wins when both images are equal.
  if (reads == intended) return kHoldsNew;
  if (reads == old) return kHoldsOld;
  size_t first = 0;
  while (first < reads.size() && first < intended.size() && reads[first] == intended[first])
    ++first;
  return HoldsNeither(first, reads.size());
}

std::vector<uint8_t> Head(const std::vector<uint8_t>& bytes, size_t n) {
  return std::vector<uint8_t>(bytes.begin(), bytes.begin() + std::min(n, bytes.size()));
}

std::vector<uint8_t> AsPart(const std::vector<uint8_t>& rom) {
  // 0xFF is the erased state; a ROM longer than 128 KiB is cut.
  std::vector<uint8_t> part(0x20000, 0xFF);
  std::copy(rom.begin(), rom.begin() + std::min(rom.size(), part.size()), part.begin());
  return part;
}

std::string Difference(const std::vector<uint8_t>& actual, const std::vector<uint8_t>& expected) {
  if (actual == expected) return {};
  size_t i = 0;
  while (i < actual.size() && i < expected.size() && actual[i] == expected[i]) ++i;
  std::string out = "sizes " + std::to_string(actual.size()) + " and " +
                    std::to_string(expected.size()) + ", first difference at " + std::to_string(i);
  // When one buffer is a prefix of the other, i is the shorter length and there are no two bytes
  // to show.
  if (i < actual.size() && i < expected.size())
    out += ": " + std::to_string(actual[i]) + " instead of " + std::to_string(expected[i]);
  return out;
}

FlashOutcome RunFlash(const FlashCase& c) {
  const std::string clock = c.clock_step_ms ? "clock real\n" : "";
  SimBoard board(SimBoardSetup{c.board + clock, c.rom, c.config});
  board.base().auto_advance_ms = c.clock_step_ms;
  // Status stays at -1 here, so callers check board_ok first.
  if (!board.ok()) {
    FlashOutcome out;
    out.board_error = board.error();
    return out;
  }
  if (!c.write_file) return RunRequest(board, board.Path("missing.rom"));
  return RunFlashOn(board, c.file);
}

FlashOutcome RunFlashOn(SimBoard& board, const std::vector<uint8_t>& file) {
  board.WriteFile("new.rom", file);
  return RunRequest(board, board.Path("new.rom"));
}

}  // namespace vrx::test
