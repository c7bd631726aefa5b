#include "fault_cell.h"

#include <cstring>
#include <memory>
#include <optional>

#include "builders/image_builder.h"
#include "builders/integrity_stamp.h"
#include "builders/table_builder.h"
#include "core/text.h"
#include "sim/sim_platform.h"
#include "support/sim_fixture.h"

namespace vrx::test {
namespace {

constexpr uint32_t kLength = 0x4000;  // short: a cell programs it whole
constexpr uint32_t kRecord = 0x0600;
const std::string kRomText = "2025/01/01 OLD  ";
const std::string kFileText = "2026/02/01 NEW  ";
// The edit stamp the library must write, from the platform's local time.
const std::string kStamp = "2031/04/05 06:07";

// Live values the table information operation must report (slots 2, 3, 11
// and 19: read on every layout).
constexpr uint32_t kReg140 = 0x11110140, kReg154 = 0x22220154, kReg158 = 0x33330158;
constexpr uint32_t kPll0A = 0x4444000A;
// The same four values as board-file lines. A value changed here must change in its constant above
// too, or the check of operation 4 fails.
const std::string kRegisterLines =
    "reg 0x140 0x11110140\nreg 0x154 0x22220154\nreg 0x158 0x33330158\npll 0x28 0x4444000A\n";

// A 48 KiB image that image editing accepts: start-up tables, an intact
// integrity record, a data pattern standing in for code.
std::vector<uint8_t> EditableImage(const std::string& text, uint32_t seed) {
  ImageRecipe recipe;
  recipe.length = kLength;
  recipe.text_50 = text;
  ImageBuilder builder(recipe);
  PlaceInitTables(builder, InitTablesLayout{});
  builder.SetHeaderWord(header::kIntegrityRecord, kRecord);
  // Fills 0x2000 up to the end, 0x2000 bytes for a length of 0x4000, which keeps it clear of the
  // record at 0x0600.
  std::vector<uint8_t> pattern(kLength - 0x2000);
  uint32_t x = seed * 2654435761u + 1;
  for (auto& b : pattern) {
    x = x * 1103515245u + 12345u;
    // Takes bits 16 to 23, since the low bits of such a generator repeat after a few steps. The
    // unsigned arithmetic wraps, so a seed gives the same bytes on every host.
    b = static_cast<uint8_t>(x >> 16);
  }
  builder.PlaceBlob(0x2000, pattern);
  std::vector<uint8_t> image = builder.Bytes();
  // Must come last: the record has to match the finished bytes, and a later change to the image
  // would break it.
  StampIntegrityRecord(image, kLength);
  return image;
}

const std::vector<uint8_t>& RomImage() {
  static const std::vector<uint8_t> image = EditableImage(kRomText, 1);
  return image;
}
const std::vector<uint8_t>& FileImage() {
  static const std::vector<uint8_t> image = EditableImage(kFileText, 2);
  return image;
}

// Clamps n, so a shorter vector comes back whole instead of being read past its end.
std::vector<uint8_t> Head(const std::vector<uint8_t>& bytes, size_t n) {
  return std::vector<uint8_t>(bytes.begin(), bytes.begin() + std::min(n, bytes.size()));
}

// Stops at the first zero byte or at size, so a field without a terminator is not overrun.
std::string Text(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }

// An edit that asks for nothing but the image's own values: the result is
// the source with a new date stamp and a rebuilt record, nothing else.
void RequestNoChange(DiagRequest& r) {
  // EditableImage changes only the length and the text at 0x50 of a default recipe, so the header
  // values and clocks of a fresh one are those of the image.
  const ImageRecipe recipe;
  SetText(r.new_part_number, "113-7A100-101");
  r.new_header_word_28 = recipe.header_word_28;
  r.new_header_word_30 = recipe.header_word_30;
  std::memcpy(r.new_header_bytes, recipe.header_bytes.data(), 4);
  // The recipe holds clocks in hundredths of a MHz, the request takes MHz.
  r.memory_clock_mhz = recipe.memory_clock / 100.0f;
  r.engine_clock_mhz = recipe.engine_clock / 100.0f;
}

// Empty when `edited` is `source` with only the stamp and the integrity
// record changed, the stamp right and the bytes summing to 0 modulo 256.
std::string EditedCopyProblem(const std::vector<uint8_t>& edited, const std::vector<uint8_t>& source) {
  // Guards the indexing below. A longer result is accepted, but only the first source.size() bytes
  // are compared and summed.
  if (edited.size() < source.size()) return "edited image too short";
  uint8_t sum = 0;
  for (size_t i = 0; i < source.size(); ++i) {
    sum = static_cast<uint8_t>(sum + edited[i]);
    // Two windows may differ: the 16 stamp bytes 0x50 to 0x5F and the 64 record bytes 0x600 to
    // 0x63F.
    const bool may_change = (i >= 0x50 && i < 0x60) || (i >= kRecord && i < kRecord + 64);
    if (!may_change && edited[i] != source[i])
      return "edited image differs from the source at " + std::to_string(i);
  }
  if (std::string(edited.begin() + 0x50, edited.begin() + 0x60) != kStamp)
    return "edited image carries no fresh stamp";
  if (sum != 0) return "edited image does not sum to 0";
  return {};
}

bool IsSerial(const std::string& board) { return board.find("rom_type 4") == std::string::npos; }
// Byte-program parallel parts take no plain writes, protected or not.
bool TakesStrayWrites(const std::string& board) {
  return board.find("ignore-protect") != std::string::npos &&
         board.find("sst39sf010a") == std::string::npos;
}

// The file image as the library can have seen it: what the file delivered,
// erased bytes after that.
std::vector<uint8_t> Delivered(const Cell& cell) {
  std::vector<uint8_t> image = FileImage();
  // With a cut at 0x200, bytes 0 to 0x1FF stay and 0x200 to 0x3FFF become 0xFF. A limit at or
  // beyond the image size changes nothing.
  if (cell.short_read && *cell.short_read < image.size())
    std::fill(image.begin() + static_cast<std::ptrdiff_t>(*cell.short_read), image.end(), 0xFF);
  return image;
}

std::string Text50(const std::vector<uint8_t>& image) {
  std::string text;
  for (size_t i = 0x50; i < 0x60; ++i)
    if (image[i] != 0) text.push_back(static_cast<char>(image[i]));
  return text;
}

// What a success must have left behind, operation by operation.
void CheckSuccess(const Cell& cell, SimBoard& board, const DiagReply& reply,
                  const std::vector<uint8_t>& part, std::vector<std::string>& problems) {
  const std::vector<uint8_t> file = Delivered(cell);
  // Collects instead of stopping, so one run reports every failed check of the operation.
  auto require = [&](bool ok, const std::string& what) {
    if (!ok) problems.push_back("status 0 but " + what);
  };
  const std::string image_path = board.Path(kImageFile);
  const std::string saved_path = board.Path(kSavedFile);
  switch (cell.op.code) {
    case 0: {
      require(Text(reply.file_path, sizeof reply.file_path) == image_path, "file_path wrong");
      require(Text(reply.file_info.text_50, 1024) == Text50(file), "file block not the file's");
      const std::string m = Text(reply.message, sizeof reply.message);
      const std::string tail = "ROM image loaded to Buffer InfoBox.";
      // The size test comes first because the subtraction would wrap for a message shorter than
      // the tail.
      require(m.size() >= tail.size() && m.compare(m.size() - tail.size(), tail.size(), tail) == 0,
              "no load message");
      break;
    }
    case 1:
      require(Text(reply.rom_info.text_50, 1024) == kRomText, "ROM block not the ROM's");
      require(Text(reply.flash_interface, 1024) == (IsSerial(cell.board) ? "Serial" : "Parallel"),
              "wrong interface");
      // A check that could not finish may say "not locked"; it must never
      // vouch for a part that takes stray writes.
      if (TakesStrayWrites(cell.board))
        require(reply.flash_result == 0, "an unprotected part reported locked");
      break;
    case 2:
      // A non-zero source means a plain copy, which must match byte for byte, including the 0xFF
      // after a cut read. Source 0 means an edit, where the stamp and record may differ. The part
      // can be larger than the image, so only its first kLength bytes count.
      if (cell.op.source != 0) {
        require(Head(part, kLength) == file, "the ROM does not hold the file");
      } else {
        const std::string p = EditedCopyProblem(Head(part, kLength), file);
        require(p.empty(), "ROM: " + p);
      }
      break;
    case 3: {
      const auto saved = board.ReadFile(kSavedFile);
      if (!saved) {
        require(false, "no file saved");
      } else if (cell.op.source != 0) {
        require(*saved == RomImage(), "saved file is not the ROM's image");
      } else {
        const std::string p = EditedCopyProblem(*saved, file);
        require(p.empty(), "saved file: " + p);
      }
      require(Text(reply.file_path, sizeof reply.file_path) == saved_path, "file_path wrong");
      break;
    }
    case 4:
      require(Text(reply.chip_config_text, 1024) == ImageRecipe{}.config_text, "wrong config text");
      require(reply.hardware_values[2] == kReg140 && reply.hardware_values[3] == kReg154 &&
                  reply.hardware_values[11] == kReg158,
              "live register values wrong");
      require(reply.hardware_values[19] == kPll0A, "live PLL value wrong");
      break;
  }
}

}  // namespace

// The names become part of gtest parameter names, so they must be unique and hold only letters,
// digits or underscores.
const std::vector<Operation>& AllOperations() {
  static const std::vector<Operation> ops = {
      {"Load", 0, 0, true},       {"Detect", 1, 0, true},     {"Flash", 2, 1, false},
      {"FlashEdited", 2, 0, false}, {"SaveRom", 3, 1, true},  {"SaveEdited", 3, 0, true},
      {"TableInfo", 4, 0, true},
  };
  return ops;
}

const std::vector<Board>& SweepBoards() {
  static const std::vector<Board> boards = {
      {"St", "rom_type 11\nflash st-m25p10\n"},
      {"ByteParallel", "rom_type 4\nflash sst39sf010a\n"},
  };
  return boards;
}

const std::vector<Board>& AllBoards() {
  static const std::vector<Board> boards = {
      {"St", "rom_type 11\nflash st-m25p10\n"},
      {"Atmel", "rom_type 9\nflash atmel-at25f1024\n"},
      {"Generic", "rom_type 15\nflash nx25f011b\nreg 0x1C4 0x00050000\n"},
      {"ByteParallel", "rom_type 4\nflash sst39sf010a\n"},
      {"PageParallel", "rom_type 4\nflash at29c010a\n"},
  };
  return boards;
}

// The closing newline matters because board descriptions are joined from such pieces. With n equal
// to the result of CountRequests the operation still completes.
std::string DriverFailsAfter(uint64_t n) {
  return "fault driver-fail-after " + std::to_string(n) + "\n";
}

// gtest finds these through the namespace of the types and prints the name in place of raw bytes.
void PrintTo(const Operation& op, std::ostream* os) { *os << op.name; }
void PrintTo(const Board& board, std::ostream* os) { *os << board.name; }

CellResult RunCell(const Cell& cell) {
  CellResult out;
  // The pieces are simply joined, so cell.board must end with a newline or its last line would run
  // into the first register line.
  const std::string clock = cell.clock_step_ms ? "clock real\n" : "";
  SimBoard board(SimBoardSetup{cell.board + kRegisterLines + clock, RomImage(), std::nullopt});
  // The status stays -1 here and no check has run, so callers must test board_ok before they trust
  // an empty problem list.
  if (!board.ok()) {
    out.board_error = board.error();
    return out;
  }
  out.board_ok = true;
  board.base().auto_advance_ms = cell.clock_step_ms;
  // tm_year counts from 1900 and tm_mon from 0, so 131 and 3 give 2031/04, matching kStamp.
  board.base().local_time.tm_year = 131;
  board.base().local_time.tm_mon = 3;
  board.base().local_time.tm_mday = 5;
  board.base().local_time.tm_hour = 6;
  board.base().local_time.tm_min = 7;
  board.WriteFile(kImageFile, FileImage());
  board.WriteFile(kSourceFile, FileImage());
  const std::vector<uint8_t> part_before = board.PartContents();

  auto request = NewRequest(cell.op.code);
  auto reply = NewReply();
  request->source = cell.op.source;
  // Operation 3 writes to image_path, the others that use it read from it.
  SetText(request->image_path, board.Path(cell.op.code == 3 ? kSavedFile : kImageFile));
  SetText(request->source_path, board.Path(kSourceFile));
  RequestNoChange(*request);
  if (cell.short_read) {
    board.base().short_read_paths[board.Path(kImageFile)] = *cell.short_read;
    board.base().short_read_paths[board.Path(kSourceFile)] = *cell.short_read;
  }
  // Runs after the files exist and the short reads are set, so the hook can rely on both and the
  // part copy predates its faults.
  if (cell.before) cell.before(board.base(), board.Path(""));

  out.status = board.Run(*request, *reply);
  out.message = Text(reply->message, sizeof reply->message);
  // On another kind of platform both counts stay 0 and the checks on refused requests below do not
  // apply.
  if (auto* sim = dynamic_cast<sim::SimPlatform*>(&board.platform())) {
    out.requests = sim->adapter().requests();
    out.refused = sim->adapter().refused_requests();
  }

  const std::vector<uint8_t> part = board.PartContents();
  auto& problems = out.problems;
  if (out.status < 0 || out.status > 2) problems.push_back("status " + std::to_string(out.status));
  // Looks at the raw field, because out.message was cut at the field size and would hide a missing
  // terminator.
  if (std::memchr(reply->message, 0, sizeof reply->message) == nullptr)
    problems.push_back("message not terminated");
  if (out.status != 0 && out.message.empty()) problems.push_back("failure without a text");
  if (cell.op.read_only && part != part_before) problems.push_back("the ROM was changed");
  if (board.context().rom_access.mode != 0) problems.push_back("ROM access left open");
  // A reading taken through a driver that stopped answering is no result.
  if (out.refused != 0) {
    if (out.status == 0) problems.push_back("status 0 although the driver refused requests");
    if (out.message.find("The access driver refused") == std::string::npos)
      problems.push_back("no word of the refused requests");
  }
  if (out.status == 0) CheckSuccess(cell, board, *reply, part, problems);
  return out;
}

uint64_t CountRequests(const Operation& op, const char* board) {
  // The same timing line and clock step as the cells of the driver sweep, so that the count fits
  // their runs. It includes the requests of bring-up.
  Cell cell{op, std::string(board) + "timing none\n", 1, {}, {}};
  return RunCell(cell).requests;
}

}  // namespace vrx::test
