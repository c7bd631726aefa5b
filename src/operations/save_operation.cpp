// Operation 3: writes the adapter's current ROM, or an edited copy of an
// image file, to a file, and shows that image's information.
#include <algorithm>
#include <memory>
#include <string>

#include "config/config_tables.h"
#include "core/rom_image.h"
#include "core/text.h"
#include "edit/edited_file.h"
#include "flash/rom_window.h"
#include "flash/whole_part_read.h"
#include "image/bios_info.h"
#include "operations/operations.h"
#include "platform/platform.h"

namespace vrx {
namespace {

// Undoes what ReadCurrentRom did to reach the part, then closes the window.
void FinishRomAccess(Context& ctx, int entry) {
  if (ctx.is_parallel)
    ApplyWriteDisable(ctx, entry);
  else
    ClearSerialCommandBit(ctx);
  SetupRomAccess(ctx, entry, nullptr, kCloseRomAccess);
}

int16_t Fail(Context& ctx, DiagReply& reply, std::string_view text) {
  SetText(reply.message, text);
  SetupRomAccess(ctx, ctx.rom_access.entry, nullptr, kCloseRomAccess);
  return 1;
}

// What was read from the ROM, beside the bytes themselves.
struct RomRead {
  uint32_t length = 0;
  std::string line;  // the reply's line for a whole-part read
};

// Fails a read that had reached the part, undoing what opened it to commands.
int16_t FailReached(Context& ctx, int entry, DiagReply& reply, std::string_view text) {
  FinishRomAccess(ctx, entry);
  SetText(reply.message, text);
  return 1;
}

// Copies the image in the ROM (its header length) into `image`, or with
// `whole_part` every byte of the part.
int16_t ReadCurrentRom(Context& ctx, int entry, bool whole_part, RomImage& image, RomRead& read,
                       DiagReply& reply) {
  if (!ctx.config || entry >= ctx.config->asic_count) return Fail(ctx, reply, kNoAsicEntryText);
  MemoryWindow* rom = nullptr;
  if (Result opened = SetupRomAccess(ctx, entry, &rom, kOpenRomAccess); !opened.ok())
    return Fail(ctx, reply, opened.text + ".");
  // A refused read of the ROM type picks the wrong interface, and with it
  // the wrong size: a backup is never decided on such a reading.
  if (whole_part && ctx.refusals.refused() != 0) return Fail(ctx, reply, kRefusedPartReadText);
  // An erased part holds no image to save. Its bytes past the start may
  // still hold data, which the whole-part read looks at below.
  const char* blank = ctx.rom_access.blank_part;
  if (blank && !whole_part) return Fail(ctx, reply, BlankRomText(blank) + " Nothing was saved.");
  if (ctx.is_parallel)
    ApplyWriteEnable(ctx, entry);
  else
    SetSerialCommandBit(ctx);

  if (!whole_part) {
    read.length = rom->Read8(2) * 512u;
    rom->ReadBlock(0, image.bytes, std::min(read.length, rom->Size()));
    return 0;
  }
  const WholePartRead part = ReadWholePart(ctx, *rom, image);
  if (ctx.refusals.refused() != 0) return FailReached(ctx, entry, reply, kRefusedPartReadText);
  if (part.part_size == 0) return FailReached(ctx, entry, reply, kUnknownPartText);
  SetText(reply.flash_part_name, part.part_name ? part.part_name : "");
  reply.rom_capacity = part.part_size;
  if (blank && AllErased(image, part.saved))
    return FailReached(ctx, entry, reply, BlankRomText(blank) + " Nothing was saved.");
  read.length = part.saved;
  read.line = WholePartLine(part);
  return 0;
}

// Reads `source_path` and applies the request's edits to its first image;
// the copy keeps every byte the file holds past that image.
int16_t ReadEditedFile(Context& ctx, const DiagRequest& request, RomImage& image,
                       uint32_t& length, std::string& edit_message, DiagReply& reply) {
  EditedFile edited;
  if (Result read = EditImageFile(ctx, request, image, edited); !read.ok())
    return Fail(ctx, reply, read.text);
  length = edited.length;
  edit_message = edited.report;
  return 0;
}

int16_t WriteImageFile(Context& ctx, const std::string& path, const RomImage& image,
                       uint32_t length, DiagReply& reply) {
  std::unique_ptr<File> file = ctx.platform->OpenFile(path, FileMode::kWrite);
  if (!file) return Fail(ctx, reply, "File open error.");
  const bool written = file->Write(image.bytes, length) == length;
  // Data still buffered when the file is closed is as lost as a short write.
  if (written && file->Close()) return 0;
  // A truncated image under the requested name would pass for a backup.
  file->Discard();
  return Fail(ctx, reply, "File write error.");
}

}  // namespace

int16_t SaveOperation(Context& ctx, void*, const DiagRequest& request, DiagReply& reply) {
  ctx.bios_info = BiosInfo{};
  const int entry = MatchAsicEntry(ctx);
  std::unique_ptr<RomImage> image = NewRomImage();
  if (!image) {
    SetText(reply.message, "Memory allocation error.");
    return 1;
  }

  const bool current_rom = request.source != VRX_SAVE_EDITED_FILE;
  const bool whole_part = request.source == VRX_SAVE_WHOLE_PART;
  RomRead read;
  std::string edit_message;
  const int16_t status =
      current_rom ? ReadCurrentRom(ctx, entry, whole_part, *image, read, reply)
                  : ReadEditedFile(ctx, request, *image, read.length, edit_message, reply);
  if (status != 0) return status;

  const std::string path(FieldText(request.image_path));
  if (WriteImageFile(ctx, path, *image, read.length, reply) != 0) return 1;

  SetText(reply.message,
          Printf(current_rom ? "Current ROM Image saved to file \"%s\" and to Buffer InfoBox.\n"
                             : "Edited ROM Image saved to file \"%s\" and to Buffer InfoBox.\n",
                 path.c_str()));
  AppendText(reply.message, read.line);
  AppendText(reply.message, edit_message);

  if (ParseBiosInfo(ctx, image->bytes, ctx.bios_info).ok()) {
    FillImageInfo(ctx.bios_info, reply.file_info);
  } else if (whole_part) {
    // The part's bytes are what a backup needs, whatever they hold; only
    // the information block has nothing to show.
    AppendText(reply.message, "The part holds no BIOS image at its start.\n");
  } else {
    return Fail(ctx, reply, "Error in accessing ROM.");
  }
  SetText(reply.file_path, path);

  if (current_rom) FinishRomAccess(ctx, entry);
  return 0;
}

}  // namespace vrx
