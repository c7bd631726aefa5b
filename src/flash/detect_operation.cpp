// Operation 1: what is on the board — the ASIC entry, the flash part and its
// interface, whether the part resists stray writes, and the BIOS in the ROM.
#include <algorithm>
#include <memory>
#include <string_view>

#include "core/text.h"
#include "entry/operations.h"
#include "flash/rom_restore.h"
#include "flash/rom_window.h"
#include "flash/serial_flash.h"
#include "hw/fast_write.h"
#include "hw/hw_access.h"
#include "image/bios_info.h"
#include "image/rom_image.h"

namespace vrx {
namespace {

constexpr const char* kVeloxTitle = "Velox Detected!";
constexpr const char* kVeloxText =
    "Burnside has detected a Velox based Video Adapter.\nThe display will be lost while any "
    "reads or writes to the physical ROM are occurring. \nThis is required for reliable access "
    "to the hardware.\nDo not be alarmed, the display will return when access is completed.\n"
    "In Windows XP/2K this can take as long as 1 minute when flashing the ROM.";

constexpr uint16_t kMemorySpaceBit = 0x0002;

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
  void RestoreIfChanged(Context& ctx, char* message) {
    if (length_ == 0) return;
    const char* failure = RestoreRomContents(ctx, window_, copy_->bytes, length_);
    if (!failure) return;
    const std::string_view text = FieldText(message, 1024);
    if (!text.empty() && text.back() != '\n') AppendText(message, 1024, "\n");
    AppendText(message, 1024, failure);
  }

 private:
  MemoryWindow& window_;
  std::unique_ptr<RomImage> copy_;
  uint32_t length_ = 0;
};

int16_t Fail(Context& ctx, DiagReply& reply, const char* text) {
  SetText(reply.message, text);
  SetupRomAccess(ctx, ctx.rom_access.entry, nullptr, 0);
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

// Straight wiring first; boards wired the other way answer only to the
// swapped tables.
bool IdentifyParallelPart(Context& ctx, MemoryWindow& window, uint16_t& id) {
  SetLineSwap(ctx.line_swap, false);
  id = ReadParallelRomId(ctx, window);
  if (FlashRomSize(ctx, id) != 0) return true;
  SetLineSwap(ctx.line_swap, true);
  id = ReadParallelRomId(ctx, window);
  return FlashRomSize(ctx, id) != 0;
}

int16_t DetectParallel(Context& ctx, int entry, MemoryWindow& window, DiagReply& reply) {
  ApplyWriteEnable(ctx, entry);
  uint16_t id = 0;
  if (!IdentifyParallelPart(ctx, window, id))
    return Fail(ctx, reply, "Incorrect RomID... ROM mapping error!");

  RomContentsGuard guard(window, FlashRomSize(ctx, id));
  reply.flash_result = WriteProtectTest(ctx, window, window.Read8(2) * 512u);
  if (reply.flash_result == 0) guard.RestoreIfChanged(ctx, reply.message);

  SetText(reply.asic_name, FieldText(ctx.config->asics[entry].name));
  SetText(reply.flash_part_name, FlashRomName(ctx, id));
  reply.rom_id = id;
  SetText(reply.flash_interface, "Parallel");
  reply.rom_capacity = FlashRomSize(ctx, id);
  ApplyWriteDisable(ctx, entry);
  return 0;
}

int16_t DetectSerial(Context& ctx, int entry, MemoryWindow& window, DiagReply& reply) {
  SetSerialCommandBit(ctx);
  if (FastWriteEnabled(ctx)) {
    reply.flash_result = 1;
  } else {
    RomContentsGuard guard(window, SerialFlashSize(ctx.rom_type));
    char text[1024] = {};
    reply.flash_result = CheckSerialLock(ctx, window, text);
    SetText(reply.message, text);
    if (reply.flash_result == 0) guard.RestoreIfChanged(ctx, reply.message);
  }
  SetText(reply.asic_name, FieldText(ctx.config->asics[entry].name));
  SetText(reply.flash_part_name, FlashTypeName(ctx.rom_type));
  SetText(reply.flash_interface, "Serial");
  reply.rom_capacity = SerialFlashSize(ctx.rom_type);
  ClearSerialCommandBit(ctx);
  return 0;
}

}  // namespace

int16_t DetectOperation(Context& ctx, void* window, DiagReply& reply) {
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
  if (const char* error = SetupRomAccess(ctx, entry, &rom, 1)) {
    SetText(reply.message, Printf("%s.", error));
    SetupRomAccess(ctx, entry, nullptr, 0);
    return 1;
  }

  const int16_t part = ctx.is_parallel ? DetectParallel(ctx, entry, *rom, reply)
                                       : DetectSerial(ctx, entry, *rom, reply);
  if (part != 0) return part;

  if (ParseRomWindow(ctx, *rom, *image) != 0)
    return Fail(ctx, reply, "Error in accessing ROM.");
  FillImageInfo(ctx.bios_info, reply.rom_info);
  SetupRomAccess(ctx, entry, nullptr, 0);
  return 0;
}

}  // namespace vrx
