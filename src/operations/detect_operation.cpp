// Operation 1: what is on the board — the ASIC entry, the flash part and its
// interface, whether the part resists stray writes, and the BIOS in the ROM.
#include <algorithm>
#include <memory>
#include <string_view>

#include "config/config_tables.h"
#include "core/rom_image.h"
#include "core/text.h"
#include "flash/part_size.h"
#include "flash/rom_restore.h"
#include "flash/rom_window.h"
#include "flash/serial_flash.h"
#include "hw/fast_write.h"
#include "hw/hw_access.h"
#include "image/bios_info.h"
#include "operations/operations.h"
#include "platform/platform.h"

namespace vrx {
namespace {

constexpr const char* kVeloxTitle = "Velox Detected!";
constexpr const char* kVeloxText =
    "Burnside has detected a Velox based Video Adapter.\nThe display will be lost while any "
    "reads or writes to the physical ROM are occurring. \nThis is required for reliable access "
    "to the hardware.\nDo not be alarmed, the display will return when access is completed.\n"
    "In Windows XP/2K this can take as long as 1 minute when flashing the ROM.";

constexpr uint16_t kMemorySpaceBit = 0x0002;

void AppendLine(char* message, std::string_view line) {
  const std::string_view text = FieldText(message, 1024);
  if (!text.empty() && text.back() != '\n') AppendText(message, 1024, "\n");
  AppendText(message, 1024, line);
}

// The protection tests write into the part. A full copy taken before them
// lets a part that turned out to accept the writes be put back as it was.
class RomContentsGuard {
 public:
  RomContentsGuard(MemoryWindow& window, uint32_t part_size) : window_(window) {
    copy_ = NewRomImage();
    length_ = copy_ ? std::min({part_size, window.Size(), kRomImageSize}) : 0;
    if (copy_) window.ReadBlock(0, copy_->bytes, length_);
  }

  // Puts the copy back when the ROM no longer holds it (the restore leaves
  // an unchanged ROM alone); a failure is added to `message` as its own line.
  // False when the ROM could not be put back.
  bool RestoreIfChanged(Context& ctx, char* message) {
    if (length_ == 0) return true;
    const Result restored = RestoreRomContents(ctx, window_, copy_->bytes, length_);
    if (restored.ok()) return true;
    AppendLine(message, restored.text);
    return false;
  }

 private:
  MemoryWindow& window_;
  std::unique_ptr<RomImage> copy_;
  uint32_t length_ = 0;
};

int16_t Fail(Context& ctx, DiagReply& reply, const char* text) {
  SetText(reply.message, text);
  SetupRomAccess(ctx, ctx.rom_access.entry, nullptr, kCloseRomAccess);
  return 1;
}

// The ROM type straps read as zero while memory space is off.
void ReadRomTypeWithMemorySpace(Context& ctx) {
  const uint16_t command = ctx.snapshot.pci_command;
  if (command & kMemorySpaceBit) return;
  ctx.hw->WritePciConfig16(0x04, command | kMemorySpaceBit);
  ReadRomType(ctx);
  ctx.hw->WritePciConfig16(0x04, command);
}

// The part functions return 1 when they failed (access closed), and set
// `damaged` when a protection test changed the ROM and could not put it back.
int16_t DetectParallel(Context& ctx, int entry, MemoryWindow& window, DiagReply& reply,
                       bool& damaged) {
  ApplyWriteEnable(ctx, entry);
  uint32_t part_size = 0;
  const uint16_t id = IdentifyParallelPart(ctx, window, part_size);
  if (part_size == 0) return Fail(ctx, reply, "Incorrect RomID... ROM mapping error!");

  const uint32_t shown_size = PartSizeShown(window, part_size);
  RomContentsGuard guard(window, shown_size);
  reply.flash_result = WriteProtectTest(ctx, window, window.Read8(2) * 512u);
  if (reply.flash_result == 0) damaged = !guard.RestoreIfChanged(ctx, reply.message);
  if (const std::string line = PartSizeLine("the configuration", part_size, shown_size);
      !line.empty())
    AppendLine(reply.message, line);

  SetText(reply.asic_name, FieldText(ctx.config->asics[entry].name));
  SetText(reply.flash_part_name, FlashRomName(ctx, id));
  reply.rom_id = id;
  SetText(reply.flash_interface, "Parallel");
  reply.rom_capacity = FlashRomSize(ctx, id);
  ApplyWriteDisable(ctx, entry);
  return 0;
}

int16_t DetectSerial(Context& ctx, int entry, MemoryWindow& window, DiagReply& reply,
                     bool& damaged) {
  SetSerialCommandBit(ctx);
  const uint32_t part_size = SerialPartSize(ctx, window);
  if (FastWriteEnabled(ctx)) {
    reply.flash_result = 1;
  } else {
    RomContentsGuard guard(window, part_size);
    const SerialLockCheck lock = CheckSerialLock(ctx, window);
    reply.flash_result = lock.flash_result;
    SetText(reply.message, lock.text);
    if (reply.flash_result == 0) damaged = !guard.RestoreIfChanged(ctx, reply.message);
  }
  if (const std::string line =
          PartSizeLine("the ROM type", SerialFlashSize(ctx.rom_type), part_size);
      !line.empty())
    AppendLine(reply.message, line);
  SetText(reply.asic_name, FieldText(ctx.config->asics[entry].name));
  SetText(reply.flash_part_name, FlashTypeName(ctx.rom_type));
  SetText(reply.flash_interface, "Serial");
  reply.rom_capacity = part_size;
  ClearSerialCommandBit(ctx);
  return 0;
}

int16_t Detect(Context& ctx, void* window, DiagReply& reply) {
  if (ctx.adapter.Has(VeloxVariant))
    ctx.platform->ShowMessageBox(window, kVeloxText, kVeloxTitle, MessageIcon::kInformation);

  ctx.bios_info = BiosInfo{};
  const int entry = MatchAsicEntry(ctx);
  if (!ctx.config || entry >= ctx.config->asic_count) {
    SetText(reply.message, kNoAsicEntryText);
    return 1;
  }
  ReadRomTypeWithMemorySpace(ctx);

  std::unique_ptr<RomImage> image = NewRomImage();
  if (!image) {
    SetText(reply.message, "Memory allocation error.");
    return 1;
  }

  MemoryWindow* rom = nullptr;
  if (Result opened = SetupRomAccess(ctx, entry, &rom, kOpenRomAccess); !opened.ok()) {
    SetText(reply.message, opened.text + ".");
    SetupRomAccess(ctx, entry, nullptr, kCloseRomAccess);
    return 1;
  }

  bool damaged = false;
  const int16_t part = ctx.is_parallel ? DetectParallel(ctx, entry, *rom, reply, damaged)
                                       : DetectSerial(ctx, entry, *rom, reply, damaged);
  if (part != 0) return part;

  if (const char* blank = ctx.rom_access.blank_part) {
    AppendLine(reply.message, BlankRomText(blank));
    SetupRomAccess(ctx, entry, nullptr, kCloseRomAccess);
    return 1;
  }
  if (!ParseRomWindow(ctx, *rom, *image).ok()) {
    // The restore note stays: it is what the user must act on.
    if (!damaged) return Fail(ctx, reply, "Error in accessing ROM.");
    const std::string note(FieldText(reply.message));
    SetText(reply.message, "Error in accessing ROM.");
    AppendLine(reply.message, note);
    SetupRomAccess(ctx, entry, nullptr, kCloseRomAccess);
    return 1;
  }
  FillImageInfo(ctx.bios_info, reply.rom_info);
  SetupRomAccess(ctx, entry, nullptr, kCloseRomAccess);
  // A protection test that could not put the ROM back has damaged it.
  return damaged ? 1 : 0;
}

}  // namespace

int16_t DetectOperation(Context& ctx, void* window, DiagReply& reply) {
  return Detect(ctx, window, reply);
}

}  // namespace vrx
