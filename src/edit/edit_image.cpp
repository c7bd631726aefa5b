// Image editing: the host's edits applied to a working copy of an image,
// which replaces the caller's image only once its integrity record has been
// rebuilt.
#include "edit/edit_image.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/clock_word.h"
#include "core/text.h"
#include "edit/clock_synthesis.h"
#include "image/bios_info.h"
#include "image/image_view.h"
#include "image/integrity.h"
#include "tables/locate_init_tables.h"
#include "tables/pll_block.h"
#include "tables/register_tables.h"

namespace vrx {
namespace {

// The integrity report, the clock report and the texts of a refusal are cut
// where the 1024-byte message they were once kept in ended.
constexpr std::size_t kEditTextSize = 1024;

constexpr int kNone = -1;  // the register is not edited for this kind of image

// Start-up registers, with the register_values index for the standard and
// the alternative kind of image.
struct RegisterEdit {
  uint32_t reg;
  int standard;
  int alternative;
};
constexpr RegisterEdit kRegisterEdits[] = {
    {0x0144, 0, 12}, {0x0140, 2, 2},   {0x0154, 3, 3},   {0x0178, 4, 10}, {0x017C, 5, 9},
    {0x0180, 6, kNone}, {0x0184, 7, kNone}, {0x018C, 8, 1}, {0x0158, 11, 11}, {0x10A, 18, 18},
    {0x10B, 14, 14}, {0x10C, 15, 15}, {0x10D, 16, 16}, {0x10E, 17, 17}, {0x10F, 19, 19},
};

struct PllEdit {
  uint32_t index;
  int standard;
  int alternative;
};
constexpr PllEdit kPllEdits[] = {
    {0x01, 29, 29}, {0x0A, 13, 13}, {0x0C, 28, 28}, {0x0D, 27, 27}, {0x0E, 25, 25}, {0x0F, 21, 21},
    {0x10, 22, 22}, {0x11, 23, 23}, {0x12, 20, 20}, {0x15, 26, 26}, {0x25, kNone, 24},
};

// BIOS header fields (offsets from the header start).
constexpr uint32_t kHeaderBytes = 2;
constexpr uint32_t kPartNumberText = 18;
constexpr uint32_t kHeaderWord28 = 28;
constexpr uint32_t kHeaderWord30 = 30;
constexpr uint32_t kClockTable = 48;
constexpr uint32_t kTvTable = 50;
constexpr uint32_t kMultimediaTable = 56;
constexpr uint32_t kPartNumberLength = 13;
constexpr uint32_t kMultimediaMaxBytes = 12;

constexpr char kInvalidEntry[] = "Invalid entry!\nPlease see specs for reference.";

// Keeps the process-wide pass number at 0 between edits, whichever way an
// edit ends.
class EditPassGuard {
 public:
  explicit EditPassGuard(Context& ctx) : ctx_(ctx) {}
  ~EditPassGuard() { ctx_.pll_edit_pass = kNoPllEdit; }

 private:
  Context& ctx_;
};

// The clock table holds clocks as 16-bit words: a request that does not fit
// one (NaN included) can be neither stored nor synthesised.
bool StorableClock(float clock) { return clock >= 0.0f && clock < 65536.0f; }

// The value of the first `width` characters of `text` read as C's base-16
// conversion reads them: leading white space (line breaks too), a sign, a
// 0x prefix, then digits up to the first other character. A minus sign
// wraps the value as an unsigned number, so "-1" ends in 0xFF.
uint32_t HexPrefix(std::string_view text, std::size_t width) {
  const std::string bounded(text.substr(0, width));
  return static_cast<uint32_t>(std::strtoul(bounded.c_str(), nullptr, 16));
}

std::string_view TextAt(std::string_view text, std::size_t pos, std::size_t n) {
  return pos < text.size() ? text.substr(pos, n) : std::string_view();
}

uint16_t HeaderWord(const ImageView& view, uint32_t header, uint32_t offset) {
  uint16_t w = 0;
  view.Word(header + offset, w);
  return w;
}

class ImageEditor {
 public:
  ImageEditor(Context& ctx, const uint8_t* original, uint32_t length, const DiagRequest& request,
              std::string& report)
      : ctx_(ctx), info_(ctx.bios_info), original_(original), length_(length), request_(request),
        report_(report) {}

  Result Run();

 private:
  bool Fail(std::string_view text) {
    failure_ = text;
    return false;
  }
  Result Failed() const { return Result::Failure(FieldCut(failure_, kEditTextSize)); }
  bool EditPartNumber();
  bool EditHeader();
  void EditRegisters();
  void EditPllRegisters();
  void EditTvStandard();
  bool EditClocks();
  void EditMultimedia();
  void SavePllValues(bool with_alternative_only_index);

  int RegisterIndex(int standard, int alternative) const {
    return alternative_kind_ ? alternative : standard;
  }
  void ClearSearch() {
    TableSearchResult& r = info_.search;
    r.table_value = r.combined_value = r.and_mask = r.or_mask = 0;
  }

  Context& ctx_;
  BiosInfo& info_;
  const uint8_t* original_;
  uint32_t length_;
  const DiagRequest& request_;
  std::string& report_;
  std::string failure_;

  std::unique_ptr<RomImage> work_;
  uint8_t* image_ = nullptr;
  uint32_t header_ = 0;
  bool alternative_kind_ = false;
  std::string clock_report_;
};

Result ImageEditor::Run() {
  EditPassGuard pass_guard(ctx_);
  info_ = BiosInfo{};
  if (!ParseBiosInfo(ctx_, original_, info_).ok()) {
    Fail("Error in accessing buffer image.");
    return Failed();
  }
  work_ = NewRomImage();
  if (!work_) {
    Fail("Memory allocation error.");
    return Failed();
  }
  image_ = work_->bytes;
  std::memcpy(image_, original_, length_);
  header_ = ctx_.image_offsets.bios_header_offset;

  if (!EditPartNumber() || !EditHeader()) return Failed();
  if (Result located = LocateInitTables(ctx_, image_); !located.ok()) {
    Fail(located.text);
    return Failed();
  }
  if (request_.apply_registers_1 == 1 || request_.apply_registers_2 == 1) {
    alternative_kind_ = info_.AlternativeKind();
    EditRegisters();
    EditPllRegisters();
  }
  EditTvStandard();
  if (!EditClocks()) return Failed();
  EditMultimedia();
  ctx_.pll_edit_pass = kNoPllEdit;

  char report[1024] = {};
  if (!UpdateIntegrityRecord(ctx_, original_, image_, length_, report)) {
    Fail(std::string(FieldText(report)) + "\n\nChecksum error!!!");
    return Failed();
  }
  report_ = FieldCut(std::string(FieldText(report)) + clock_report_, kEditTextSize);
  // Only the image itself is replaced: the caller's bytes past it (a file's
  // second image, say) are not the edit's, and stay as they were.
  std::memcpy(const_cast<uint8_t*>(original_), image_, length_);
  return Result::Success();
}

bool ImageEditor::EditPartNumber() {
  const std::string_view wanted = FieldText(request_.new_part_number);
  if (EqualIgnoringCase(wanted, FieldText(info_.part_number))) return true;
  if (wanted.find("113-") == std::string_view::npos &&
      wanted.find("133-") == std::string_view::npos)
    return Fail(
        "Invalid entry!\n\nBIOS partnumber format:\n     \"113-xxxxxxxxx\" for VRX \n     "
        "\"133-xxxxxxxxx\" for AIBs.");

  const ImageView view(image_, kRomImageSize);
  std::string text;
  const uint16_t at = HeaderWord(view, header_, kPartNumberText);
  std::size_t found = std::string::npos;
  if (view.Text(at, kRomImageSize, text)) {
    found = text.find("113-");
    if (found == std::string::npos) found = text.find("133-");
  }
  if (found == std::string::npos)
    return Fail("Can't update BIOS P/N! No space allocated for BIOS P/N.");
  for (uint32_t i = 0; i < kPartNumberLength; ++i)
    PutImageByte(image_, at + static_cast<uint32_t>(found) + i,
                 static_cast<uint8_t>(request_.new_part_number[i]));
  return true;
}

bool ImageEditor::EditHeader() {
  bool invalid = false;
  for (uint32_t k = 0; k < 4; ++k) {
    const uint8_t value = request_.new_header_bytes[k];
    if (value == info_.header_bytes[k]) continue;
    if (value == 0 || value >= 99) invalid = true;
    PutImageByte(image_, header_ + kHeaderBytes + k, value);
  }
  // The adapter families with the longer ROM header keep their mirror of
  // the two words two bytes further on.
  const bool adjusted = ctx_.adapter.AdjustedFamily();
  struct WordEdit {
    uint16_t value;
    uint16_t current;
    uint32_t header_offset;
    uint32_t mirror;
  };
  const WordEdit words[] = {
      {request_.new_header_word_28, info_.header_word_28, kHeaderWord28, adjusted ? 0x76u : 0x74u},
      {request_.new_header_word_30, info_.header_word_30, kHeaderWord30, adjusted ? 0x78u : 0x76u},
  };
  for (const WordEdit& w : words) {
    if (w.value == w.current) continue;
    if (w.value == 0 || w.value == 0xFFFF) invalid = true;
    PutImageWord(image_, header_ + w.header_offset, w.value);
    PutImageWord(image_, w.mirror, w.value);
  }
  return invalid ? Fail(kInvalidEntry) : true;
}

void ImageEditor::EditRegisters() {
  const InitTableSet& t = ctx_.init_tables;
  const int32_t tables[] = {t.first_block, t.second_block, t.third_table, t.fourth_table};
  const bool indirect_allowed = request_.apply_registers_2 == 1;
  TableSearchResult& r = info_.search;
  for (const RegisterEdit& edit : kRegisterEdits) {
    r.table_value = r.new_value = r.and_mask = r.or_mask = 0;
    for (int32_t table : tables) FindRegisterValue(image_, table, edit.reg, r);
    const int index = RegisterIndex(edit.standard, edit.alternative);
    if (index == kNone) continue;
    r.merged_value = request_.register_values[index];
    r.new_value = (r.and_mask || r.or_mask) ? KeepMaskedLane(r.merged_value, r.table_value, r.and_mask)
                                            : r.merged_value;
    for (int32_t table : tables) ReplaceRegisterValue(image_, table, edit.reg, r, indirect_allowed);
  }
}

void ImageEditor::EditPllRegisters() {
  ctx_.pll_edit_pass = kPllRegisterEdit;
  TableSearchResult& r = info_.search;
  for (const PllEdit& edit : kPllEdits) {
    ClearSearch();
    const int index = RegisterIndex(edit.standard, edit.alternative);
    if (index == kNone) continue;
    r.merged_value = request_.register_values[index];
    FindPllValue(ctx_, image_, ctx_.init_tables.pll_block, edit.index, r);
    if (r.and_mask == 0) r.new_value = r.merged_value;
    ReplacePllValue(ctx_, image_, ctx_.init_tables.pll_block, edit.index, r);
  }
}

void ImageEditor::EditTvStandard() {
  const std::string_view text = FieldText(request_.tv_standard_text);
  if (text.empty()) return;
  const ImageView view(image_, kRomImageSize);
  const uint16_t table = HeaderWord(view, header_, kTvTable);
  if (table == 0) return;  // no TV table: nothing to point the edit at
  const uint8_t standard = static_cast<uint8_t>(HexPrefix(text, 4));
  if (standard != info_.tv_standard) PutImageByte(image_, table + 7u, standard);
}

void ImageEditor::SavePllValues(bool with_alternative_only_index) {
  TableSearchResult& r = info_.search;
  for (const PllEdit& edit : kPllEdits) {
    if (edit.standard == kNone && !with_alternative_only_index) continue;
    ClearSearch();
    FindPllValue(ctx_, image_, ctx_.init_tables.pll_block, edit.index, r);
    info_.saved_pll_values[edit.index] = r.table_value;
  }
}

bool ImageEditor::EditClocks() {
  const float memory = ClockWordOf(request_.memory_clock_mhz);
  const float engine = ClockWordOf(request_.engine_clock_mhz);
  const bool memory_differs = memory != info_.memory_clock;
  const bool engine_differs = engine != info_.engine_clock;
  if (!memory_differs && !engine_differs) return true;

  const ImageView view(image_, kRomImageSize);
  const uint32_t clock_table = HeaderWord(view, header_, kClockTable);
  uint16_t reference_1 = 0, reference_2 = 0;
  view.Word(clock_table + 26, reference_1);
  view.Word(clock_table + 38, reference_2);

  SavePllValues(alternative_kind_);
  std::memset(ctx_.pll_divider_bytes, 0, sizeof ctx_.pll_divider_bytes);

  if (memory_differs) {
    const auto achieved = StorableClock(memory)
                              ? SynthesizeMemoryClock(ctx_, reference_1, memory, info_)
                              : std::nullopt;
    if (!achieved)
      return Fail(Printf("Can't set MEMORY clock to %0.2f MHz: no PLL divider gives this clock.\n",
                         request_.memory_clock_mhz));
    clock_report_ = Printf("\nSetting MEMORY clock to: %0.2f MHz  (Actually set to %0.2f MHz)",
                           request_.memory_clock_mhz, *achieved / 100);
    ctx_.pll_edit_pass = kPllClockEdit;
  }
  if (engine_differs) {
    const auto achieved = StorableClock(engine)
                              ? SynthesizeEngineClock(ctx_, reference_2, memory, engine, info_)
                              : std::nullopt;
    if (!achieved)
      return Fail(Printf("Can't set ENGINE clock to %0.2f MHz: no PLL divider gives this clock.\n",
                         request_.engine_clock_mhz));
    clock_report_ += Printf("\nSetting ENGINE clock to: %0.2f MHz  (Actually set to %0.2f MHz)\n",
                            request_.engine_clock_mhz, *achieved / 100);
    ctx_.pll_edit_pass = kPllClockEdit;
  }

  TableSearchResult& r = info_.search;
  for (const PllEdit& edit : kPllEdits) {
    ClearSearch();
    FindPllValue(ctx_, image_, ctx_.init_tables.pll_block, edit.index, r);
    info_.saved_pll_values[edit.index] = r.table_value;
    ReplacePllValue(ctx_, image_, ctx_.init_tables.pll_block, edit.index, r);
  }

  if (memory_differs)
    PutImageWord(image_, clock_table + 8u, static_cast<uint16_t>(static_cast<int32_t>(memory)));
  if (engine_differs)
    PutImageWord(image_, clock_table + 10u, static_cast<uint16_t>(static_cast<int32_t>(engine)));
  return true;
}

void ImageEditor::EditMultimedia() {
  const std::string_view wanted = FieldText(request_.multimedia_text);
  if (wanted.empty()) return;
  const ImageView view(image_, kRomImageSize);
  const uint16_t table = HeaderWord(view, header_, kMultimediaTable);
  uint8_t table_length = 0;
  // No table, or none of the bytes the edit would write: leave the image.
  if (table == 0 || !view.Byte(table - 1u, table_length)) return;
  const std::string_view current = FieldText(info_.multimedia_bytes);
  const uint32_t count = table_length < kMultimediaMaxBytes ? table_length : kMultimediaMaxBytes;
  for (uint32_t j = 0; j < count; ++j) {
    const uint32_t value = HexPrefix(TextAt(wanted, 3 * j, 2), 2);
    if (value != HexPrefix(TextAt(current, 3 * j, 2), 2))
      PutImageByte(image_, table + j, static_cast<uint8_t>(value));
  }
}

}  // namespace

Result EditImage(Context& ctx, uint8_t* image, uint32_t length, const DiagRequest& request,
                 std::string& report) {
  if (length > kRomImageSize) length = kRomImageSize;
  ImageEditor editor(ctx, image, length, request, report);
  return editor.Run();
}

}  // namespace vrx
