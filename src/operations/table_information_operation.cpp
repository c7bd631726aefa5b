// Operation 4: what the start-up tables of an image file write to the
// watched registers, next to what the adapter's registers hold now, and
// the image's TV and multimedia tables.
#include <cstring>
#include <memory>
#include <string>

#include "core/rom_image.h"
#include "core/text.h"
#include "hw/hw_access.h"
#include "image/bios_info.h"
#include "image/image_view.h"
#include "operations/operations.h"
#include "platform/platform.h"
#include "tables/locate_init_tables.h"
#include "tables/pll_block.h"
#include "tables/register_tables.h"

namespace vrx {
namespace {

constexpr uint32_t kClearedStart = 9312;  // table_values_lo .. multimedia_bytes
constexpr uint32_t kClearedLength = 5488;
static_assert(kClearedStart == offsetof(DiagReply, table_values_lo));
static_assert(kClearedStart + kClearedLength == offsetof(DiagReply, hardware_values));

constexpr uint32_t kBiosHeaderPointer = 0x48;
constexpr uint32_t kTvTablePointer = 50;
constexpr uint32_t kMultimediaPointer = 56;
constexpr uint32_t kTvTableMinimum = 11;  // up to the supported-standards byte
constexpr uint8_t kTvSignature = 0x24;
constexpr uint32_t kMultimediaLength = 12;

constexpr int kNone = -1;

// Where a register's result goes in each table layout.
struct Slot {
  uint32_t reg;
  int standard;
  int alternative;
};

// In the order the tables are searched.
constexpr Slot kRegisterSlots[] = {
    {0x144, 0, 12},  {0x140, 2, 2},   {0x154, 3, 3},   {0x178, 4, 10},  {0x17C, 5, 9},
    {0x180, 6, kNone}, {0x184, 7, kNone}, {0x18C, 8, 1}, {0x158, 11, 11}, {0x10A, 17, 17},
    {0x10B, 13, 13}, {0x10C, 14, 14}, {0x10D, 15, 15}, {0x10E, 16, 16}, {0x10F, 18, 18},
};

constexpr Slot kPllSlots[] = {
    {0x01, 29, 29}, {0x0A, 19, 19}, {0x0C, 28, 28}, {0x0D, 27, 27},    {0x0E, 25, 25},
    {0x0F, 21, 21}, {0x10, 22, 22}, {0x11, 23, 23}, {0x12, 20, 20},    {0x15, 26, 26},
    {0x25, kNone, 24},
};

const char* const kDefaultStandardNames[16] = {
    "TV not supported", "NTSC", "PAL", "PAL-M", "PAL-60", "NTSC-J", "SCART-PAL", "PAL-CN",
    "PAL-N", "", "", "", "", "", "", ""};
// Bit k of the supported mask stands for standard code k + 1.
const char* const kSupportedNames[8] = {"NTSC ",   "PAL ",       "PAL-M ",  "PAL-60 ",
                                        "NTSC-J ", "SCART-PAL ", "PAL-CN ", "PAL-N "};

int SlotOf(const Slot& s, bool alternative) { return alternative ? s.alternative : s.standard; }

void SetTableValue(DiagReply& reply, int slot, uint32_t value) {
  if (slot < 13) reply.table_values_lo[slot] = value;
  else reply.table_values_hi[slot - 13] = value;
}

void SetTableMasks(DiagReply& reply, int slot, uint32_t and_mask, uint32_t or_mask) {
  if (slot < 13) {
    reply.table_and_masks_lo[slot] = and_mask;
    reply.table_or_masks_lo[slot] = or_mask;
  } else {
    reply.table_and_masks_hi[slot - 13] = and_mask;
    reply.table_or_masks_hi[slot - 13] = or_mask;
  }
}

void ClearSearch(TableSearchResult& r) {
  r.table_value = 0;
  r.combined_value = 0;
  r.and_mask = 0;
  r.or_mask = 0;
}

void ReportRegisterTables(Context& ctx, const uint8_t* image, bool alternative,
                          DiagReply& reply) {
  const InitTableSet& t = ctx.init_tables;
  TableSearchResult& r = ctx.bios_info.search;
  for (const Slot& s : kRegisterSlots) {
    ClearSearch(r);
    int16_t n = 0;
    for (int32_t table : {t.first_block, t.second_block, t.third_table, t.fourth_table})
      n = static_cast<int16_t>(n | FindRegisterValue(image, table, s.reg, r));
    r.found_count = n;
    r.combined_value = (r.and_mask || r.or_mask) ? ApplyMasks(r.table_value, r.and_mask, r.or_mask)
                                                 : r.table_value;
    const int slot = SlotOf(s, alternative);
    if (slot == kNone) continue;
    SetTableValue(reply, slot, r.combined_value);
    SetTableMasks(reply, slot, r.and_mask, r.or_mask);
    reply.table_counts[slot] = r.found_count;
  }
}

void ReportPllBlock(Context& ctx, const uint8_t* image, bool alternative, DiagReply& reply) {
  TableSearchResult& r = ctx.bios_info.search;
  for (const Slot& s : kPllSlots) {
    ClearSearch(r);
    FindPllValue(ctx, image, ctx.init_tables.pll_block, s.reg, r);
    const int slot = SlotOf(s, alternative);
    if (slot == kNone) continue;
    SetTableValue(reply, slot, r.combined_value);
    reply.table_counts[slot] = r.found_count;
  }
}

void ReportMemoryResetBlock(Context& ctx, const uint8_t* image, DiagReply& reply) {
  TableSearchResult& r = ctx.bios_info.search;
  ReadMemoryResetBlock(image, ctx.init_tables.memory_reset_block, r);
  std::memcpy(reply.init_complete_masks, r.init_complete_masks, sizeof r.init_complete_masks);
  std::memcpy(reply.mode_register_values, r.mode_register_values, sizeof r.mode_register_values);
}

void ReadHardware(HwAccess& hw, bool alternative, DiagReply& reply) {
  // hardware_values is a packed field: written by index, never pointed into.
  auto set = [&reply](int slot, uint32_t value) { reply.hardware_values[slot] = value; };
  if (alternative) {
    set(1, hw.ReadReg32(0x18C));
    set(9, hw.ReadReg32(0x17C));
    set(10, hw.ReadReg32(0x178));
    set(12, hw.ReadReg32(0x144));
    set(17, hw.ReadIndReg32(0x0A));
    set(13, hw.ReadIndReg32(0x0B));
    set(14, hw.ReadIndReg32(0x0C));
    set(15, hw.ReadIndReg32(0x0D));
    set(16, hw.ReadIndReg32(0x0E));
    set(18, hw.ReadIndReg32(0x0F));
    set(24, hw.ReadPll32(4 * 0x25));
  } else {
    set(0, hw.ReadReg32(0x144));
    set(4, hw.ReadReg32(0x178));
    set(5, hw.ReadReg32(0x17C));
    set(6, hw.ReadReg32(0x180));
    set(7, hw.ReadReg32(0x184));
    set(8, hw.ReadReg32(0x18C));
  }
  set(2, hw.ReadReg32(0x140));
  set(3, hw.ReadReg32(0x154));
  set(11, hw.ReadReg32(0x158));
  constexpr struct {
    uint32_t index;
    int slot;
  } kPll[] = {{0x0A, 19}, {0x12, 20}, {0x0F, 21}, {0x10, 22}, {0x11, 23},
              {0x0E, 25}, {0x15, 26}, {0x0D, 27}, {0x0C, 28}, {0x01, 29}};
  for (const auto& p : kPll) set(p.slot, hw.ReadPll32(4 * p.index));
}

std::string HexBytes(const ImageView& view, uint32_t offset, uint32_t length) {
  std::string out;
  uint8_t b = 0;
  for (uint32_t i = 0; i < length && view.Byte(offset + i, b); ++i) out += Printf("%02X ", b);
  return out;
}

// False when the table is not where the header says.
bool ReportTvTable(const ImageView& view, uint32_t tv, DiagReply& reply) {
  reply.tv_table_present = 1;
  uint8_t signature = 0;
  if (!view.Byte(tv, signature) || signature != kTvSignature ||
      !view.Contains(tv, kTvTableMinimum))
    return false;
  const uint8_t* t = view.data() + tv;
  SetText(reply.tv_table_bytes, HexBytes(view, tv, t[4]));
  if (t[6] == 'N') SetText(reply.tv_out_chip, "\"N\" (TV out chip not found)");
  if (t[6] == 'T') SetText(reply.tv_out_chip, "\"T\" (TV out chip present)");
  const uint8_t code = t[7] & 0x0F;
  SetText(reply.tv_standard_default, Printf("0x%02X (%s)", code, kDefaultStandardNames[code]));
  std::string names;
  for (int k = 0; k < 8; ++k)
    if (t[10] & (1u << k)) names += kSupportedNames[k];
  SetText(reply.tv_standards_supported, Printf("0x%02X ( %s)", t[10], names.c_str()));
  return true;
}

// False when the table's length byte is not the one expected.
bool ReportMultimediaTable(const ImageView& view, uint32_t mm, DiagReply& reply) {
  reply.multimedia_table_present = 1;
  uint8_t length = 0;
  if (!view.Byte(mm - 1, length) || length != kMultimediaLength ||
      !view.Contains(mm, kMultimediaLength))
    return false;
  SetText(reply.multimedia_bytes, HexBytes(view, mm, kMultimediaLength));
  return true;
}

// Closes the file on every way out of the operation.
struct FileCloser {
  File* file;
  ~FileCloser() { file->Close(); }
};

constexpr const char* kRegistersUnreadable = "Error in reading the adapter's registers.";

int16_t Fail(DiagReply& reply, const char* text) {
  SetText(reply.message, text);
  return 1;
}

}  // namespace

int16_t TableInformationOperation(Context& ctx, void*, const DiagRequest& request,
                                  DiagReply& reply) {
  std::memset(reinterpret_cast<uint8_t*>(&reply) + kClearedStart, 0, kClearedLength);

  std::unique_ptr<File> file =
      ctx.platform->OpenFile(std::string(FieldText(request.image_path)), FileMode::kRead);
  if (!file) return Fail(reply, "File open error.");
  FileCloser closer{file.get()};

  std::unique_ptr<RomImage> rom = NewRomImage();
  if (!rom) return Fail(reply, "Memory allocation error.");
  file->Read(rom->bytes, kRomImageSize);
  const uint8_t* image = rom->bytes;

  // The parser fills only what it finds: a record left by an earlier image
  // would lend this one its chip family and its memory reset entries.
  ctx.bios_info = BiosInfo{};
  if (!ParseBiosInfo(ctx, image, ctx.bios_info).ok())
    return Fail(reply, "Error in accessing buffer image.");

  if (Result located = LocateInitTables(ctx, image); !located.ok())
    return Fail(reply, located.text.c_str());

  const bool table_alternative = ctx.bios_info.AlternativeKind();
  ReportRegisterTables(ctx, image, table_alternative, reply);
  ReportPllBlock(ctx, image, table_alternative, reply);
  ReportMemoryResetBlock(ctx, image, reply);
  SetText(reply.chip_config_text, FieldText(ctx.bios_info.config_text));
  if (ctx.hw) {
    // A refused read reads 0: reporting it as the live value would be a
    // plain wrong answer.
    const uint32_t failed = ctx.hw->FailedAccesses();
    ReadHardware(*ctx.hw, ctx.adapter.WideRangeFamily(), reply);
    if (ctx.hw->FailedAccesses() != failed) return Fail(reply, kRegistersUnreadable);
  }

  const ImageView view(image, kRomImageSize);
  uint16_t header = 0, tv = 0, mm = 0;
  view.Word(kBiosHeaderPointer, header);
  if (!view.Word(header + kTvTablePointer, tv) || !view.Word(header + kMultimediaPointer, mm))
    return Fail(reply, "Error in accessing buffer image.");

  if (tv == 0) {
    AppendText(reply.message, "\nThis BIOS has no TV support.");
    reply.tv_table_present = 0;
  } else if (!ReportTvTable(view, tv, reply)) {
    return Fail(reply, "Could not get TV Info Table pointer!");
  }

  if (mm == 0) {
    AppendText(reply.message, "\nThis BIOS has no Multimedia support.");
    reply.multimedia_table_present = 0;
  } else if (!ReportMultimediaTable(view, mm, reply)) {
    return Fail(reply, "Could not get Multimedia Info Table pointer!");
  }
  return 0;
}

}  // namespace vrx
