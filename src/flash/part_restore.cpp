#include "flash/part_restore.h"

#include <algorithm>
#include <memory>
#include <string>

#include "core/rom_image.h"
#include "core/result.h"
#include "core/text.h"
#include "flash/flash_contents.h"
#include "flash/parallel_flash.h"
#include "flash/part_size.h"
#include "flash/rom_window.h"
#include "flash/serial_flash.h"
#include "image/bios_info.h"
#include "platform/platform.h"

namespace vrx {
namespace {

// The lines end as the flash operation's do, so that a host that reads
// those reads these the same way.
constexpr const char* kRefusedBeforeText =
    "The access driver refused requests before the ROM was written: the part's type and size "
    "read through it cannot be trusted.\nNothing was written.";
constexpr const char* kRefusedDuringText =
    "Write Error: the access driver refused requests while the backup was being written.\n"
    "The part may hold a partly written copy: restore it again before the board is restarted.";
constexpr const char* kRefusedAfterText =
    "The access driver refused requests while the written part was being verified: the part "
    "may not hold the backup; restore it again before the board is restarted.";
constexpr const char* kPartlyWrittenText =
    "The part may hold a partly written copy: restore it again before the board is restarted.";

int16_t Fail(DiagReply& reply, const std::string& text) {
  SetText(reply.message, text);
  return 1;
}

// The file's bytes; one byte more than any part tells a file that is longer.
struct BackupFile {
  std::unique_ptr<RomImage> bytes = NewRomImage();
  size_t size = 0;
};

bool ReadBackupFile(Context& ctx, const std::string& path, BackupFile& backup) {
  std::unique_ptr<File> file = ctx.platform->OpenFile(path, FileMode::kRead);
  if (!file) return false;
  while (backup.size < kRomImageSize) {
    const size_t n = file->Read(backup.bytes->bytes + backup.size, kRomImageSize - backup.size);
    if (n == 0) break;
    backup.size += n;
  }
  uint8_t more = 0;
  if (backup.size == kRomImageSize && file->Read(&more, 1) == 1) ++backup.size;
  file->Close();
  return true;
}

// The part as the flash operation learns it: its size, name and routine.
struct Part {
  uint32_t size = 0;
  const char* name = nullptr;
  uint16_t id = 0;  // parallel parts
};

Part LearnPart(Context& ctx, int entry, MemoryWindow& window) {
  Part part;
  if (ctx.is_parallel) {
    ApplyWriteEnable(ctx, entry);
    SetSerialCommandBit(ctx);
    ReadRomType(ctx);
    // The line-swap tables stay as the part answered: it is programmed so.
    part.id = IdentifyParallelPart(ctx, window, part.size);
    // The size a whole-part save reads, so that its backups fit.
    part.size = PartSizeShown(window, part.size);
    if (part.size != 0) part.name = FlashRomName(ctx, part.id);
  } else {
    SetSerialCommandBit(ctx);
    ReadRomType(ctx);
    if (SerialRoutinesFor(ctx.rom_type).program) part.size = SerialPartSize(ctx, window);
    if (part.size != 0) part.name = FlashTypeName(ctx.rom_type);
  }
  return part;
}

// `readback`, when not null, receives a serial part's pages as they are
// compared once all are written (see ProgramSerialSt).
Result Program(Context& ctx, MemoryWindow& window, const Part& part, const uint8_t* bytes,
               uint32_t length, uint8_t* readback) {
  if (ctx.is_parallel) {
    const ParallelWriteResult result = ProgramParallelFlash(ctx, window, bytes, length, part.id);
    return result.ok() ? Result::Success() : result.Failure(length);
  }
  const SerialRoutines routines = SerialRoutinesFor(ctx.rom_type);
  const Result program =
      routines.program(ctx, window, bytes, length, EarlierRefusal::kStop, readback);
  const Result disable = routines.write_disable(ctx, window);
  SerialEndTransfer(ctx);
  if (!program.ok()) return Result::Failure("Error: " + program.text);
  if (!disable.ok()) return Result::Failure("Error: " + disable.text);
  return Result::Success();
}

// What the operation ends with once the part was reached.
int16_t Restore(Context& ctx, int entry, MemoryWindow& window, const std::string& path,
                const BackupFile& backup, DiagReply& reply) {
  const Part part = LearnPart(ctx, entry, window);
  if (ctx.refusals.refused() != 0) return Fail(reply, kRefusedBeforeText);
  if (part.size == 0)
    return Fail(reply, ctx.is_parallel ? "Flash type unknown." : "Serial flash not detected.");
  reply.rom_capacity = part.size;
  reply.rom_id = part.id;
  SetText(reply.flash_part_name, part.name);
  if (backup.size != part.size)
    return Fail(reply, Printf("\"%s\" holds %u bytes, but the flash part (%s) holds %u: only a "
                              "backup of the whole part is written back.\nNothing was written.",
                              path.c_str(), static_cast<unsigned>(backup.size), part.name,
                              static_cast<unsigned>(part.size)));
  if (window.Size() < part.size)
    return Fail(reply, Printf("The ROM window reaches only %u of the part's %u bytes: the part "
                              "cannot be written whole.\nNothing was written.",
                              static_cast<unsigned>(window.Size()),
                              static_cast<unsigned>(part.size)));
  const uint8_t* bytes = backup.bytes->bytes;
  if (window.CountEqual(0, bytes, part.size) == part.size)
    return Fail(reply, Printf("Flash type = %s\nRom already programmed.\nThe part already holds "
                              "every byte of \"%s\".",
                              part.name, path.c_str()));

  // A serial part's pages are compared once all are written, into a copy
  // that then serves the verification and the parse: the part is not read
  // again. A part this restore writes is written whole, to its last page.
  std::unique_ptr<RomImage> copy = ctx.is_parallel ? nullptr : NewRomImage();
  if (copy) copy->Erase();
  const Result programmed =
      Program(ctx, window, part, bytes, part.size, copy ? copy->bytes : nullptr);
  if (ctx.is_parallel) ApplyWriteDisable(ctx, entry);
  if (ctx.refusals.refused() != 0) return Fail(reply, kRefusedDuringText);
  const PartBytes written = copy && programmed.ok() ? PartBytes{nullptr, copy->bytes}
                                                    : PartBytes{&window, nullptr};
  const uint32_t same = written.CountEqual(0, bytes, part.size);
  if (ctx.refusals.refused() != 0) return Fail(reply, kRefusedAfterText);
  if (!programmed.ok()) return Fail(reply, programmed.text + "\n" + kPartlyWrittenText);
  if (same != part.size)
    return Fail(reply, Printf("Verify Error: %u of %u bytes verified.\n%s",
                              static_cast<unsigned>(same), static_cast<unsigned>(part.size),
                              kPartlyWrittenText));
  // The information block shows the image the part now starts with, if
  // any: the part as it was verified, no byte past it.
  std::unique_ptr<RomImage> scratch = written.copy ? std::move(copy) : NewRomImage();
  if (scratch && !written.copy) {
    scratch->Erase();
    window.ReadBlock(0, scratch->bytes, part.size);
  }
  if (scratch) {
    ctx.bios_info = BiosInfo{};
    if (ParseBiosInfo(ctx, scratch->bytes, ctx.bios_info).ok())
      FillImageInfo(ctx.bios_info, reply.rom_info);
  }
  SetText(reply.message, Printf("Flash type = %s\n%u of %u bytes written.\n%u of %u bytes "
                                "verified.",
                                part.name, static_cast<unsigned>(part.size),
                                static_cast<unsigned>(part.size), static_cast<unsigned>(same),
                                static_cast<unsigned>(part.size)));
  return 0;
}

}  // namespace

int16_t RestoreWholePart(Context& ctx, int entry, const DiagRequest& request, DiagReply& reply) {
  const std::string path(FieldText(request.image_path));
  BackupFile backup;
  if (!backup.bytes) return Fail(reply, "Memory allocation error.");
  if (!ReadBackupFile(ctx, path, backup)) return Fail(reply, Printf("\"%s\" File open error.", path.c_str()));
  if (backup.size == 0) return Fail(reply, "Zero byte read.");

  MemoryWindow* window = nullptr;
  if (Result opened = SetupRomAccess(ctx, entry, &window, kOpenRomAccess); !opened.ok()) {
    SetupRomAccess(ctx, entry, nullptr, kCloseRomAccess);
    return Fail(reply, opened.text + ".");
  }
  const int16_t status = Restore(ctx, entry, *window, path, backup, reply);
  if (ctx.is_parallel) ApplyWriteDisable(ctx, entry);
  ClearSerialCommandBit(ctx);
  SetupRomAccess(ctx, entry, nullptr, kCloseRomAccess);
  return status;
}

}  // namespace vrx
