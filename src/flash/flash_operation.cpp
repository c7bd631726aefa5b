// Operation 2: program an image file into the adapter's flash part, verify
// it, check the part's protection and report the new ROM.
#include <algorithm>
#include <string>

#include "core/text.h"
#include "entry/operations.h"
#include "flash/line_swap.h"
#include "flash/parallel_flash.h"
#include "flash/rom_restore.h"
#include "flash/rom_window.h"
#include "flash/serial_flash.h"
#include "image/bios_info.h"
#include "image/edit_image.h"
#include "image/image_view.h"

namespace vrx {

namespace {

constexpr uint32_t kLargeImage = 0x10000;
constexpr uint32_t kLockTestLength = 0xC000;

int16_t Fail(DiagReply& reply, std::string_view text) {
  SetText(reply.message, text);
  return 1;
}

std::string AlreadyProgrammedText(uint8_t rom_type) {
  return Printf("Flash type = %s\nRom already programmed.\nCan't re-program ROM with same image.",
                FlashTypeName(rom_type));
}

// A failed restore leaves the part holding the test's bytes: the user must
// be told, beside the protection result.
std::string WithRestoreNote(std::string text, const char* restore_failure) {
  if (restore_failure) text += Printf("\n%s", restore_failure);
  return text;
}

// Closes ROM access on every way out of the operation.
class RomAccessScope {
 public:
  explicit RomAccessScope(Context& ctx) : ctx_(ctx) {}
  ~RomAccessScope() { Close(); }
  void Close() { SetupRomAccess(ctx_, ctx_.rom_access.entry, nullptr, 0); }

 private:
  Context& ctx_;
};

// The image file and the scratch buffer the operation works with.
struct Buffers {
  std::unique_ptr<RomImage> file;
  std::unique_ptr<RomImage> scratch;
  size_t bytes_read = 0;
};

// Empty on success, else the failure text.
std::string LoadImageFile(Context& ctx, const std::string& path, Buffers& buffers) {
  std::unique_ptr<File> file = ctx.platform->OpenFile(path, FileMode::kRead);
  if (!file) return Printf("\"%s\" File open error.", path.c_str());
  buffers.file = NewRomImage();
  buffers.scratch = NewRomImage();
  if (!buffers.file || !buffers.scratch) {
    file->Close();
    return "Memory allocation error.";
  }
  uint8_t* out = buffers.file->bytes;
  while (buffers.bytes_read < kRomImageSize) {
    size_t n = file->Read(out + buffers.bytes_read, kRomImageSize - buffers.bytes_read);
    if (n == 0) break;
    buffers.bytes_read += n;
  }
  file->Close();
  return {};
}

bool DeviceMatches(const Context& ctx, const AsicEntry& entry, const uint8_t* image) {
  ImageView view(image, kRomImageSize);
  uint16_t pcir = 0;
  uint16_t device = 0;
  if (!view.Word(0x18, pcir) || !view.Word(static_cast<uint32_t>(pcir) + 6, device)) return false;
  return (device & entry.device_mask) == (ctx.adapter.device_id & entry.device_mask);
}

// The header checks a small image must pass; null when it passes.
const char* HeaderError(const uint8_t* bytes, uint32_t length) {
  if (bytes[0] != 0x55 || bytes[1] != 0xAA) return "55AA not found in rom file.\n";
  if (bytes[2] == 0) return "Length in ROM header = 0 in rom file.\n";
  uint8_t sum = 0;
  for (uint32_t i = 0; i < length && i < kRomImageSize; ++i) sum = static_cast<uint8_t>(sum + bytes[i]);
  if (sum != 0) return "Rom file data checksum error.\n";
  return nullptr;
}

bool ApplyEdits(Context& ctx, RomImage& file, uint32_t length, const DiagRequest& request,
                DiagReply& reply) {
  char message[1024] = {};
  if (EditImage(ctx, file.bytes, length, request, message) == 0) return true;
  SetText(reply.message, FieldText(message));
  return false;
}

// Reads the whole window into `scratch` and parses it into the reply.
bool ParseRom(Context& ctx, MemoryWindow& window, RomImage& scratch, DiagReply& reply) {
  if (ParseRomWindow(ctx, window, scratch) != 0) return false;
  FillImageInfo(ctx.bios_info, reply.rom_info);
  return true;
}

uint32_t LimitCapacity(uint32_t capacity, uint32_t length, bool large) {
  if (!large) return std::min<uint32_t>(capacity, 0x10000);
  if (length > 0x10000) return 0x20000;
  return std::min<uint32_t>(capacity, 0x20000);
}

// Runs the parallel write-protect test; a part that let the test's writes
// through gets what was just programmed back. Returns the restore's failure.
const char* ParallelProtectTest(Context& ctx, MemoryWindow& window, uint32_t length,
                                RomImage& scratch, DiagReply& reply) {
  const uint32_t kept = std::min({length, window.Size(), kRomImageSize});
  window.ReadBlock(0, scratch.bytes, kept);
  reply.flash_result = WriteProtectTest(ctx, window, length);
  if (reply.flash_result != 0) return nullptr;
  return RestoreRomContents(ctx, window, scratch.bytes, kept);
}

int16_t FlashParallel(Context& ctx, int entry, const DiagRequest& request, DiagReply& reply,
                      Buffers& buffers, uint32_t length) {
  const uint8_t* image = buffers.file->bytes;
  const bool large = length >= kLargeImage;
  if (!large)
    if (const char* error = HeaderError(image, length)) return Fail(reply, error);
  if (request.source == 0 && !ApplyEdits(ctx, *buffers.file, length, request, reply)) return 1;

  RomAccessScope access(ctx);
  MemoryWindow* window = nullptr;
  if (const char* error = SetupRomAccess(ctx, entry, &window, 1))
    return Fail(reply, Printf("%s.", error));

  ApplyWriteEnable(ctx, entry);
  SetLineSwap(ctx.line_swap, false);
  SetSerialCommandBit(ctx);
  const uint8_t rom_type = ReadRomType(ctx);
  uint16_t id = ReadParallelRomId(ctx, *window);
  uint32_t capacity = FlashRomSize(ctx, id);
  if (capacity == 0) {
    SetLineSwap(ctx.line_swap, true);
    id = ReadParallelRomId(ctx, *window);
  }
  capacity = LimitCapacity(capacity, length, large);

  bool already_programmed = false;
  uint32_t result = 0;
  uint32_t verified = 0;
  bool checksum_bad = false;
  const char* restore_failure = nullptr;
  if (length <= capacity) {
    capacity = length;
    if (CountEqualBytes(*window, image, capacity) == capacity) {
      already_programmed = true;
    } else {
      result = ProgramParallelFlash(ctx, *window, image, capacity, id);
      if ((result >> 24) == 0) {
        ctx.hw->DelayMs(0);
        restore_failure = ParallelProtectTest(ctx, *window, length, *buffers.scratch, reply);
        ctx.hw->DelayMs(0);
        ApplyWriteDisable(ctx, entry);
        verified = CountEqualBytes(*window, image, capacity);
        if (!large) {
          buffers.scratch->Erase();
          window->ReadBlock(0, buffers.scratch->bytes, std::min(length, kRomImageSize));
          checksum_bad = HeaderError(buffers.scratch->bytes, length) != nullptr;
        }
      }
    }
  }

  if (!ParseRom(ctx, *window, *buffers.scratch, reply)) return Fail(reply, "Error in accessing ROM.");
  reply.rom_id = id;
  reply.rom_capacity = FlashRomSize(ctx, id);
  ApplyWriteDisable(ctx, entry);
  ClearSerialCommandBit(ctx);
  access.Close();

  if (capacity == 0) return Fail(reply, "Flash type unknown.");
  if (length > capacity) return Fail(reply, "File too large.");
  if (already_programmed) return Fail(reply, AlreadyProgrammedText(rom_type));
  if (result >> 24)
    return Fail(reply, Printf("Write Error %02X: %d of %d bytes written.", result >> 24,
                              static_cast<int>(result & 0xFFFFFF), static_cast<int>(capacity)));
  if (reply.flash_result == 0)
    return Fail(reply, WithRestoreNote("Flash ROM is unlocked.", restore_failure));

  std::string text = Printf("%d of %d bytes written.\n", static_cast<int>(result),
                            static_cast<int>(capacity));
  text += "Flash ROM is locked.\n";
  if (!large) {
    if (checksum_bad) return Fail(reply, "Flash ROM checksum error.");
    text += "Flash ROM checksum OK.\n";
  }
  if (verified != capacity)
    return Fail(reply, Printf("Verify Error: %d of %d bytes verified.", static_cast<int>(verified),
                              static_cast<int>(capacity)));
  text += Printf("%d of %d bytes verified.", static_cast<int>(verified), static_cast<int>(capacity));
  SetText(reply.message, text);
  return 0;
}

int16_t FlashSerial(Context& ctx, int entry, const DiagRequest& request, DiagReply& reply,
                    Buffers& buffers, uint32_t length) {
  const uint8_t* image = buffers.file->bytes;
  if (request.source == 0 && !ApplyEdits(ctx, *buffers.file, length, request, reply)) return 1;

  RomAccessScope access(ctx);
  MemoryWindow* window = nullptr;
  if (const char* error = SetupRomAccess(ctx, entry, &window, 1))
    return Fail(reply, Printf("%s.", error));

  SetSerialCommandBit(ctx);
  const uint8_t rom_type = ReadRomType(ctx);
  const uint32_t size = length;

  const bool detected = rom_type > 4;
  bool same = false;
  const char* program_error = nullptr;
  const char* disable_error = nullptr;
  uint32_t verified = 0;
  char lock_text[1024] = {};
  const char* restore_failure = nullptr;
  if (detected) {
    if (CountEqualBytes(*window, image, size) == size) {
      same = true;
    } else {
      SerialRoutines routines = SerialRoutinesFor(rom_type);
      program_error = routines.program(ctx, *window, image, size);
      disable_error = routines.write_disable(ctx, *window);
      SerialEndTransfer(ctx);
      verified = CountEqualBytes(*window, image, size);
      if (!program_error || !disable_error) {
        // The lock test overwrites the start of the part when it is not locked.
        const uint32_t kept = std::min({std::max(size, kLockTestLength), window->Size(), kRomImageSize});
        window->ReadBlock(0, buffers.scratch->bytes, kept);
        reply.flash_result = CheckSerialLock(ctx, *window, lock_text);
        if (reply.flash_result == 0)
          restore_failure = RestoreRomContents(ctx, *window, buffers.scratch->bytes, kept);
      }
    }
  }

  if (!ParseRom(ctx, *window, *buffers.scratch, reply)) return Fail(reply, "Error in accessing ROM.");
  reply.rom_capacity = SerialFlashSize(rom_type);
  ClearSerialCommandBit(ctx);
  access.Close();

  if (!detected) return Fail(reply, "Serial flash not detected.");
  if (same) return Fail(reply, AlreadyProgrammedText(rom_type));
  if (program_error) return Fail(reply, Printf("Error: %s", program_error));
  if (disable_error) return Fail(reply, Printf("Error: %s", disable_error));
  if (reply.flash_result == 0)
    return Fail(reply, WithRestoreNote(std::string(FieldText(lock_text)), restore_failure));

  std::string text = Printf("%d of %d bytes written.\n", static_cast<int>(size), static_cast<int>(size));
  text += "Flash ROM is locked.\n";
  const bool all_verified = verified == size;
  text += Printf(all_verified ? "%d of %d bytes verified." : "Verify Error: %d of %d bytes verified.",
                 static_cast<int>(verified), static_cast<int>(size));
  SetText(reply.message, text);
  return all_verified ? 0 : 1;
}

}  // namespace

int16_t FlashOperation(Context& ctx, void*, const DiagRequest& request, DiagReply& reply) {
  const int entry = MatchAsicEntry(ctx);
  if (!ctx.config || entry < 0 || entry >= ctx.config->asic_count)
    return Fail(reply, kNoAsicEntryText);
  const AsicEntry& asic = ctx.config->asics[entry];

  const std::string path(FieldText(request.image_path));
  Buffers buffers;
  if (std::string error = LoadImageFile(ctx, path, buffers); !error.empty()) return Fail(reply, error);
  if (buffers.bytes_read == 0)
    return Fail(reply, ctx.is_parallel ? "File read error." : "Zero byte read.");

  const uint32_t length = static_cast<uint32_t>(buffers.file->bytes[2]) * 512;
  if (!DeviceMatches(ctx, asic, buffers.file->bytes))
    return Fail(reply, Printf("\"%s\" \nASIC DeviceID does not match with ImageFile's DeviceID!\n"
                              "Invalid BIOS image, can't flash ROM!",
                              path.c_str()));

  if (ctx.is_parallel) return FlashParallel(ctx, entry, request, reply, buffers, length);
  return FlashSerial(ctx, entry, request, reply, buffers, length);
}

}  // namespace vrx
