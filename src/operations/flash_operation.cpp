// Operation 2: program an image file into the adapter's flash part, verify
// it, check the part's protection and report the new ROM.
#include <algorithm>
#include <cstring>
#include <string>

#include "config/config_tables.h"
#include "core/line_swap.h"
#include "core/result.h"
#include "core/text.h"
#include "edit/edit_image.h"
#include "flash/flash_contents.h"
#include "flash/parallel_flash.h"
#include "flash/part_restore.h"
#include "flash/part_size.h"
#include "flash/rom_restore.h"
#include "flash/rom_window.h"
#include "flash/serial_flash.h"
#include "hw/hw_access.h"
#include "flash/serial_part_table.h"
#include "image/bios_info.h"
#include "image/image_view.h"
#include "image/short_file.h"
#include "operations/operations.h"
#include "platform/platform.h"

namespace vrx {

namespace {

constexpr uint32_t kLargeImage = 0x10000;
constexpr uint32_t kLockTestLength = kSerialLockTestLength;

// A driver that refused a request has handed back readings (the ROM type,
// the part's ID, the controller's state) that cannot be trusted: no write
// is decided on them, and one it interrupted has failed.
constexpr const char* kRefusedBeforeWriteText =
    "The access driver refused requests before the ROM was written: what was read through it "
    "cannot be trusted.\nNothing was written.";
constexpr const char* kRefusedDuringWriteText =
    "Write Error: the access driver refused requests while the ROM was being programmed.\n"
    "The part may hold a partly written image: program it again before the board is restarted.";
constexpr const char* kRefusedAfterWriteText =
    "The access driver refused requests while the written ROM was being checked: no result of "
    "the checks can be trusted, and the part may not hold the new image; program it again "
    "before the board is restarted.";

// The lock test found the part unlocked, and nothing of what it held before
// the test could be kept to put back.
constexpr const char* kNoRestoreCopyText =
    "Memory allocation error: the bytes the lock test overwrote could not be restored.";

int16_t Fail(DiagReply& reply, std::string_view text) {
  SetText(reply.message, text);
  return 1;
}

int16_t Fail(DiagReply& reply, const Result& result) {
  SetText(reply.message, result.text);
  return result.status;
}

std::string AlreadyProgrammedText(uint8_t rom_type) {
  return Printf("Flash type = %s\nRom already programmed.\nCan't re-program ROM with same image.",
                FlashTypeName(rom_type));
}

// A failed restore leaves the part holding the test's bytes: the user must
// be told, beside the protection result.
std::string WithRestoreNote(std::string text, const Result& restore) {
  if (!restore.ok()) text += "\n" + restore.text;
  return text;
}

// Closes ROM access on every way out of the operation.
class RomAccessScope {
 public:
  explicit RomAccessScope(Context& ctx) : ctx_(ctx) {}
  ~RomAccessScope() { Close(); }
  void Close() { SetupRomAccess(ctx_, ctx_.rom_access.entry, nullptr, kCloseRomAccess); }

 private:
  Context& ctx_;
};

// The image file and the buffers the operation works with.
struct Buffers {
  std::unique_ptr<RomImage> file;  // the file, completed with what the part must keep
  std::unique_ptr<RomImage> old;   // the part before it was written
  // Parallel parts only, and a serial restore the image buffer cannot
  // give: the parse of the window at the end reads into `old`, whose bytes
  // are needed no more by then.
  std::unique_ptr<RomImage> scratch;
  size_t bytes_read = 0;           // of the file, at most kRomImageSize
  bool longer = false;             // the file goes on past kRomImageSize
  bool LongerThan(uint32_t size) const { return longer || bytes_read > size; }
};

Result LoadImageFile(Context& ctx, const std::string& path, Buffers& buffers, bool with_scratch) {
  std::unique_ptr<File> file = ctx.platform->OpenFile(path, FileMode::kRead);
  if (!file) return Result::Failure(Printf("\"%s\" File open error.", path.c_str()));
  buffers.file = NewRomImage();
  buffers.old = NewRomImage();
  if (with_scratch) buffers.scratch = NewRomImage();
  if (!buffers.file || !buffers.old || (with_scratch && !buffers.scratch)) {
    file->Close();
    return Result::Failure("Memory allocation error.");
  }
  uint8_t* out = buffers.file->bytes;
  while (buffers.bytes_read < kRomImageSize) {
    size_t n = file->Read(out + buffers.bytes_read, kRomImageSize - buffers.bytes_read);
    if (n == 0) break;
    buffers.bytes_read += n;
  }
  // One byte more tells a file that fills the buffer from one that is
  // longer than any part.
  uint8_t more = 0;
  buffers.longer = buffers.bytes_read == kRomImageSize && file->Read(&more, 1) == 1;
  file->Close();
  return Result::Success();
}

bool DeviceMatches(const Context& ctx, const AsicEntry& entry, const uint8_t* image) {
  ImageView view(image, kRomImageSize);
  uint16_t pcir = 0;
  uint16_t device = 0;
  if (!view.Word(0x18, pcir) || !view.Word(static_cast<uint32_t>(pcir) + 6, device)) return false;
  return (device & entry.device_mask) == (ctx.adapter.device_id & entry.device_mask);
}

// The header checks a small image must pass.
Result CheckHeader(const uint8_t* bytes, uint32_t length) {
  if (bytes[0] != 0x55 || bytes[1] != 0xAA) return Result::Failure("55AA not found in rom file.\n");
  if (bytes[2] == 0) return Result::Failure("Length in ROM header = 0 in rom file.\n");
  uint8_t sum = 0;
  for (uint32_t i = 0; i < length && i < kRomImageSize; ++i) sum = static_cast<uint8_t>(sum + bytes[i]);
  if (sum != 0) return Result::Failure("Rom file data checksum error.\n");
  return Result::Success();
}

// The edits' report is not shown by a flash: only a refusal's text is.
Result ApplyEdits(Context& ctx, RomImage& file, uint32_t length, const DiagRequest& request) {
  std::string report;
  return EditImage(ctx, file.bytes, length, request, report);
}

// What the serial and the parallel path do before they reach the part: an
// image below 64 KiB must pass the header checks (a serial part boots the
// image as it is: one that would not run is refused as on a parallel
// part), the request's edits are made, and the ROM window is opened.
Result OpenForFlash(Context& ctx, int entry, const DiagRequest& request, Buffers& buffers,
                    uint32_t length, MemoryWindow*& window) {
  if (length < kLargeImage)
    if (Result header = CheckHeader(buffers.file->bytes, length); !header.ok()) return header;
  if (request.source == 0)
    if (Result edited = ApplyEdits(ctx, *buffers.file, length, request); !edited.ok())
      return edited;
  if (Result opened = SetupRomAccess(ctx, entry, &window, kOpenRomAccess); !opened.ok())
    return Result::Failure(opened.text + ".");
  return Result::Success();
}

// Parses the ROM into the reply: from `copy`, which holds the part as read
// after its last write, or else read from the window into `scratch`: the
// part's first `part_end` bytes when its size is known (no byte past the
// part is read), the whole window when it is not (0).
bool ParseRom(Context& ctx, MemoryWindow& window, RomImage& scratch, const RomImage* copy,
              uint32_t part_end, DiagReply& reply) {
  if (!copy && part_end == 0) {
    if (!ParseRomWindow(ctx, window, scratch).ok()) return false;
  } else {
    if (!copy) {
      scratch.Erase();
      window.ReadBlock(0, scratch.bytes, std::min({part_end, window.Size(), kRomImageSize}));
    }
    ctx.bios_info = BiosInfo{};
    if (!ParseBiosInfo(ctx, copy ? copy->bytes : scratch.bytes, ctx.bios_info).ok()) return false;
  }
  FillImageInfo(ctx.bios_info, reply.rom_info);
  return true;
}

// The part's bytes for the checks after a write: `copy` when it holds the
// part as read after its last write, else the window.
PartBytes PartAfterWrite(MemoryWindow& window, const RomImage* copy) {
  return copy ? PartBytes{nullptr, copy->bytes} : PartBytes{&window, nullptr};
}

// A large image may claim up to 128 KiB, but never more than the part
// holds: an image the part cannot take would wrap around inside it.
uint32_t LimitCapacity(uint32_t part_size, bool large) {
  return std::min<uint32_t>(part_size, large ? 0x20000 : 0x10000);
}

// Runs the parallel write-protect test; a part that let the test's writes
// through gets back the bytes the test saved before writing, and those kept
// past the image, which the test does not touch. The rest of the part is
// read too: a page written back whole carries its bytes past the kept ones.
// Returns the restore's result.
//
// `copy` holds the whole part as read right after it was programmed: the
// test starts from it, and reads nothing before its writes.
Result ParallelProtectTest(Context& ctx, MemoryWindow& window, const FlashContents& contents,
                           const RomImage& copy, DiagReply& reply) {
  const uint32_t length = contents.image_end;
  const uint32_t saved = std::min({length, window.Size(), kRomImageSize});
  reply.flash_result = WriteProtectTestOnCopy(ctx, window, length, copy.bytes);
  if (reply.flash_result != 0) return Result::Success();
  return RestoreRomContents(ctx, window, copy.bytes, std::max(saved, contents.kept_end));
}

// Completes `readback`, which the programming routines filled with the
// part's bytes of every page they wrote, up to the end of the page
// `kept_end` ends in. The part's bytes past that page, and those below the
// upper half of a repeating window that the lower half's pages did not
// reach, are erased: they were when the part was first read (what is kept
// leaves out the erased bytes at its end), and no write of the flash
// reaches them, so they are not read again; the buffer was erased before.
void CompleteReadback(RomImage& readback, uint32_t kept_end, uint32_t page_size) {
  const uint32_t pages_end =
      std::min((kept_end + page_size - 1) / page_size * page_size, kRomImageSize);
  std::memset(readback.bytes + pages_end, 0xFF, kRomImageSize - pages_end);
}

// Reads the part's bytes, the first `end` of them, into `copy`, erased past them.
void ReadPart(MemoryWindow& window, RomImage& copy, uint32_t end) {
  copy.Erase();
  window.ReadBlock(0, copy.bytes, end);
}

// What a verified serial flash left in the part: the image buffer, which
// holds the image, the bytes kept past it and erased bytes after those. The
// restore copy comes from there instead of a second read of the window;
// only a tail the verification did not cover is compared first. Otherwise
// the part is read into a buffer of its own; null when none can be had.
const uint8_t* SerialRestoreCopy(MemoryWindow& window, Buffers& buffers, bool verified,
                                 uint32_t kept_end, uint32_t kept) {
  const RomImage& file = *buffers.file;
  if (verified && (kept <= kept_end || window.CountEqual(kept_end, file.bytes + kept_end,
                                                         kept - kept_end) == kept - kept_end))
    return file.bytes;
  if (!buffers.scratch) buffers.scratch = NewRomImage();
  if (!buffers.scratch) return nullptr;
  window.ReadBlock(0, buffers.scratch->bytes, kept);
  return buffers.scratch->bytes;
}

// The result of the part of an operation that wrote the ROM: the message
// and status it ends with, and whether a step of it failed.
struct Verdict {
  int16_t status;
  std::string text;
  bool step_failed = false;
};

// A step failed after the part was written: its text, then what the part
// holds now.
Verdict Failed(std::string text, const std::string& holds) {
  if (holds.empty()) return {1, std::move(text), true};
  if (!text.empty() && text.back() != '\n') text += '\n';
  return {1, text + holds, true};
}

// The checks after a write met a refusal: what they found stays, if it was
// a failure, but a success cannot stand.
Verdict RefusedAfterWrite(Verdict verdict) {
  if (!verdict.step_failed) return {1, kRefusedAfterWriteText, true};
  verdict.text += std::string("\n") + kRefusedAfterWriteText;
  return verdict;
}

// The ROM could not be parsed afterwards. When a step failed before, its
// text is what the user needs to recover: it stays after the parse failure.
int16_t ParseFailure(DiagReply& reply, const Verdict& verdict) {
  if (!verdict.step_failed) return Fail(reply, "Error in accessing ROM.");
  return Fail(reply, "Error in accessing ROM.\n" + verdict.text);
}

// The part to be written is not the size its ROM type or configuration
// names: the reply says so after whatever else it says. A refusal for the
// file's size keeps its own text alone.
void AddPartSizeLine(Verdict& verdict, const std::string& line) {
  if (line.empty()) return;
  if (!verdict.text.empty() && verdict.text.back() != '\n') verdict.text += '\n';
  verdict.text += line;
}

// Requests refused after the checks, while the ROM was parsed for the reply
// or its access was closed: a success cannot stand on them either.
void RefusedAtTheEnd(const Context& ctx, Verdict& verdict, const std::string& size_line) {
  if (verdict.status != 0 || ctx.refusals.refused() == 0) return;
  verdict = RefusedAfterWrite(verdict);
  AddPartSizeLine(verdict, size_line);
}

// What a flash of either interface has found by the time its verdict is
// given.
struct FlashRun {
  bool too_large = false;
  bool refused_before = false;
  bool refused_during = false;
  bool refused_after = false;
  FlashContents contents;
  uint32_t verified = 0;
  std::string tail_error;
  Result restore;
  std::string holds;  // what the part holds once it was written
  // The part as read after its last write, when a buffer holds it whole.
  const RomImage* part_copy = nullptr;
};

struct ParallelRun : FlashRun {
  uint32_t capacity = 0;
  bool already_programmed = false;
  uint32_t program_length = 0;
  ParallelWriteResult result;
  bool checksum_bad = false;
};

Verdict ParallelVerdict(const ParallelRun& run, bool large, uint8_t rom_type,
                        int16_t flash_result) {
  const uint32_t capacity = run.capacity;
  // The part's ID and size were read through the refusing driver too.
  if (run.refused_before) return {1, kRefusedBeforeWriteText};
  if (capacity == 0) return {1, "Flash type unknown."};
  if (run.too_large) return {1, "File too large."};
  if (run.already_programmed) return {1, AlreadyProgrammedText(rom_type)};
  if (run.refused_during) return {1, kRefusedDuringWriteText, true};
  if (!run.result.ok()) return Failed(run.result.Failure(capacity).text, run.holds);
  if (flash_result == 0)
    return Failed(WithRestoreNote("Flash ROM is unlocked.", run.restore), run.holds);

  // Bytes past the image are programmed too; the count is the image's.
  const uint32_t written = run.program_length > capacity ? capacity : run.result.count;
  std::string text = Printf("%d of %d bytes written.\n", static_cast<int>(written),
                            static_cast<int>(capacity));
  if (run.tail_error.empty()) text += FileTailLine(run.contents);
  text += "Flash ROM is locked.\n";
  if (!large) {
    if (run.checksum_bad) return Failed("Flash ROM checksum error.", run.holds);
    text += "Flash ROM checksum OK.\n";
  }
  if (run.verified != capacity)
    return Failed(Printf("Verify Error: %d of %d bytes verified.", static_cast<int>(run.verified),
                         static_cast<int>(capacity)),
                  run.holds);
  if (!run.tail_error.empty()) return Failed(run.tail_error, run.holds);
  text += Printf("%d of %d bytes verified.", static_cast<int>(run.verified),
                 static_cast<int>(capacity));
  return {0, text};
}

// Programs, tests and verifies a parallel part that is to be written.
void ProgramParallel(Context& ctx, int entry, MemoryWindow& window, Buffers& buffers, uint16_t id,
                     bool large, DiagReply& reply, ParallelRun& run) {
  const uint8_t* image = buffers.file->bytes;
  const uint32_t length = run.contents.image_end;
  const FlashRomEntry* part = FindFlashRom(ctx, id);
  // The byte algorithm's chip erase loses every byte it does not program
  // back; the page algorithm writes the pages it is given whole from the
  // buffer, which holds the part's own bytes past the file, and no others.
  const bool erases_chip = part && part->param == 0;
  run.program_length = erases_chip ? run.contents.kept_end : run.contents.file_end;
  run.result = ProgramParallelFlash(ctx, window, image, run.program_length, id);
  if (ctx.refusals.refused() != 0) {
    run.refused_during = true;
    return;
  }
  if (run.result.ok()) {
    ctx.hw->DelayMs(0);
    // One read of the part after programming: the protection test starts
    // from it, and on a protected part, which the test's writes left as it
    // was, the verification, the checksum and the parse are made on it.
    ReadPart(window, *buffers.scratch, run.contents.part_end);
    run.restore = ParallelProtectTest(ctx, window, run.contents, *buffers.scratch, reply);
    ctx.hw->DelayMs(0);
    ApplyWriteDisable(ctx, entry);
    if (reply.flash_result != 0) run.part_copy = buffers.scratch.get();
    const PartBytes written = PartAfterWrite(window, run.part_copy);
    run.verified = written.CountEqual(0, image, run.capacity);
    run.tail_error = TailError(written, *buffers.file, run.contents);
    if (!large) {
      if (!run.part_copy)
        ReadPart(window, *buffers.scratch, std::min(length, kRomImageSize));
      run.checksum_bad = !CheckHeader(buffers.scratch->bytes, length).ok();
    }
  }
  run.holds = RomHoldsText(PartAfterWrite(window, run.part_copy), *buffers.file, *buffers.old,
                           run.contents);
  run.refused_after = ctx.refusals.refused() != 0;
}

int16_t FlashParallel(Context& ctx, int entry, const DiagRequest& request, DiagReply& reply,
                      Buffers& buffers, uint32_t length) {
  const bool large = length >= kLargeImage;
  RomAccessScope access(ctx);
  MemoryWindow* window = nullptr;
  if (Result opened = OpenForFlash(ctx, entry, request, buffers, length, window); !opened.ok())
    return Fail(reply, opened);

  ApplyWriteEnable(ctx, entry);
  SetSerialCommandBit(ctx);
  const uint8_t rom_type = ReadRomType(ctx);
  uint32_t part_size = 0;
  // Swapped boards answer only through the swapped tables; the part's size
  // is that of the ID that answered.
  const uint16_t id = IdentifyParallelPart(ctx, *window, part_size);

  // The chip erase clears the whole part: a part larger than the
  // configuration lists keeps every byte the window shows.
  const uint32_t shown_size = PartSizeShown(*window, part_size);

  // A part the configuration does not know is never written, nor one too
  // small for the image or the file.
  ParallelRun run;
  run.refused_before = ctx.refusals.refused() != 0;
  run.capacity = part_size == 0 ? 0 : LimitCapacity(part_size, large);
  run.too_large =
      run.capacity != 0 && (length > run.capacity || buffers.LongerThan(part_size));
  if (run.capacity != 0 && !run.too_large && !run.refused_before) {
    run.capacity = length;
    run.contents = PlanContents(*window, *buffers.file, *buffers.old, length, buffers.bytes_read,
                                shown_size);
    if (HoldsFile(*buffers.file, *buffers.old, run.contents))
      run.already_programmed = true;
    else
      ProgramParallel(ctx, entry, *window, buffers, id, large, reply, run);
  }
  Verdict verdict = ParallelVerdict(run, large, rom_type, reply.flash_result);
  if (run.refused_after) verdict = RefusedAfterWrite(verdict);
  const std::string size_line = run.capacity != 0 && !run.too_large
                                    ? PartSizeLine("the configuration", part_size, shown_size)
                                    : std::string();
  AddPartSizeLine(verdict, size_line);

  if (!ParseRom(ctx, *window, *buffers.old, run.part_copy, run.contents.part_end, reply))
    return ParseFailure(reply, verdict);
  reply.rom_id = id;
  reply.rom_capacity = FlashRomSize(ctx, id);
  ApplyWriteDisable(ctx, entry);
  ClearSerialCommandBit(ctx);
  access.Close();
  RefusedAtTheEnd(ctx, verdict, size_line);

  SetText(reply.message, verdict.text);
  return verdict.status;
}

struct SerialRun : FlashRun {
  uint32_t part_size = 0;  // as far as the window and the writes have shown it
  bool detected = false;
  bool same = false;
  Result program;
  Result disable;
  std::string lock_text;
};

Verdict SerialVerdict(const SerialRun& run, uint32_t size, uint8_t rom_type,
                      int16_t flash_result) {
  // The ROM type, and the part's size with it, were read through the
  // refusing driver too.
  if (run.refused_before) return {1, kRefusedBeforeWriteText};
  if (!run.detected) return {1, "Serial flash not detected."};
  if (run.too_large) return {1, "File too large."};
  if (run.same) return {1, AlreadyProgrammedText(rom_type)};
  if (run.refused_during) {
    const std::string cause = run.program.ok() ? "" : "Error: " + run.program.text + "\n";
    return {1, cause + kRefusedDuringWriteText, true};
  }
  if (!run.program.ok()) return Failed("Error: " + run.program.text, run.holds);
  if (!run.disable.ok()) return Failed("Error: " + run.disable.text, run.holds);
  if (flash_result == 0)
    return Failed(WithRestoreNote(run.lock_text, run.restore), run.holds);

  std::string text = Printf("%d of %d bytes written.\n", static_cast<int>(size), static_cast<int>(size));
  if (run.tail_error.empty()) text += FileTailLine(run.contents);
  text += "Flash ROM is locked.\n";
  const bool all_verified = run.verified == size;
  if (all_verified && !run.tail_error.empty()) return Failed(run.tail_error, run.holds);
  if (!all_verified)
    return Failed(text + Printf("Verify Error: %d of %d bytes verified.",
                                static_cast<int>(run.verified), static_cast<int>(size)),
                  run.holds);
  text += Printf("%d of %d bytes verified.", static_cast<int>(run.verified), static_cast<int>(size));
  return {0, text};
}

// The end of what is kept below `half`: erased bytes at its end are left out.
uint32_t KeptBelow(const RomImage& intended, const FlashContents& contents, uint32_t half) {
  uint32_t end = half;
  while (end > contents.file_end && intended.bytes[end - 1] == 0xFF) --end;
  return end;
}

// A window whose upper half repeats its lower one holds a part of half the
// size or one whose halves were equal; writing the upper half back to the
// small part would land on the new image. The lower half is erased and
// written first: a part that shows it again at `half` is the small one and
// is done, any other gets its upper half back.
Result ProgramRepeatedWindow(Context& ctx, MemoryWindow& window, const RomImage& intended,
                             uint8_t rom_type, uint32_t half, uint8_t* readback, SerialRun& run) {
  const uint32_t lower_end = KeptBelow(intended, run.contents, half);
  Result lower = SerialRoutinesFor(rom_type).program(ctx, window, intended.bytes, lower_end,
                                                     EarlierRefusal::kStop, readback);
  if (!lower.ok()) return lower;
  if (!ShowsAgainAt(window, intended.bytes, half)) {
    run.part_size = run.contents.part_end;
    return ProgramErasedSerialPages(ctx, window, intended.bytes, half, run.contents.kept_end,
                                    rom_type, readback);
  }
  run.part_size = half;
  run.contents.part_end = half;
  run.contents.kept_end = lower_end;
  return Result::Success();
}

// Programs, verifies and lock-tests a serial part that is to be written.
void ProgramSerial(Context& ctx, MemoryWindow& window, Buffers& buffers, uint8_t rom_type,
                   DiagReply& reply, SerialRun& run) {
  const uint8_t* image = buffers.file->bytes;
  const uint32_t size = run.contents.image_end;
  SerialRoutines routines = SerialRoutinesFor(rom_type);
  // Only the chip erase clears what was not written; the generic parts
  // replace the pages they are given and nothing else.
  const uint32_t half = SerialPartFor(rom_type).programming == SerialProgramming::kGeneric ||
                                run.contents.file_end > run.contents.part_end / 2
                            ? 0
                            : RepeatedHalf(*buffers.old, run.contents.part_end);
  // The pages are verified in one read into `readback` once all are
  // written, and the buffer then holds the part's every byte for the checks
  // that follow (CompleteReadback). Without the buffer each page is
  // verified as it is written and the checks read the part.
  if (!buffers.scratch) buffers.scratch = NewRomImage();
  RomImage* readback = buffers.scratch.get();
  if (readback) readback->Erase();
  uint8_t* readback_bytes = readback ? readback->bytes : nullptr;
  run.program =
      half != 0 && run.contents.kept_end > half
          ? ProgramRepeatedWindow(ctx, window, *buffers.file, rom_type, half, readback_bytes, run)
          : routines.program(ctx, window, image, run.contents.kept_end, EarlierRefusal::kStop,
                             readback_bytes);
  const uint32_t kept_end = run.contents.kept_end;
  run.disable = routines.write_disable(ctx, window);
  SerialEndTransfer(ctx);
  if (run.program.status == kRefusedBeforePartWritten) {
    run.refused_before = true;
    return;
  }
  if (ctx.refusals.refused() != 0) {
    run.refused_during = true;
    return;
  }
  const RomImage* part_copy = nullptr;
  if (readback && run.program.ok()) {
    CompleteReadback(*readback, kept_end, SerialPartFor(rom_type).page_size);
    part_copy = readback;
  }
  const PartBytes written = PartAfterWrite(window, part_copy);
  run.verified = written.CountEqual(0, image, size);
  run.tail_error = TailError(written, *buffers.file, run.contents);
  if (run.program.ok() || run.disable.ok()) {
    // The lock test overwrites the start of the part when it is not locked.
    const uint32_t kept =
        std::min({std::max(kept_end, kLockTestLength), window.Size(), kRomImageSize});
    const bool verified = run.program.ok() && run.verified == size && run.tail_error.empty();
    const uint8_t* copy = part_copy ? part_copy->bytes
                                    : SerialRestoreCopy(window, buffers, verified, kept_end, kept);
    // The lock test starts from the copy the checks were made on; it
    // must keep its own first 48 KiB, which a restore writes back.
    SerialLockCheck lock = part_copy && run.contents.part_end >= kLockTestLength
                               ? CheckSerialLock(ctx, window, buffers.scratch->bytes, true)
                               : CheckSerialLock(ctx, window);
    reply.flash_result = lock.flash_result;
    run.lock_text = std::move(lock.text);
    if (reply.flash_result == 0) {
      run.restore =
          copy ? RestoreRomContents(ctx, window, copy, kept) : Result::Failure(kNoRestoreCopyText);
      part_copy = nullptr;  // the test and the restore wrote the part
    }
  }
  run.part_copy = part_copy;
  // What the part holds is told only after a failed step; the copy's
  // erased end was not read again, so the part is read for it.
  const bool step_failed = !run.program.ok() || !run.disable.ok() || reply.flash_result == 0 ||
                           run.verified != size || !run.tail_error.empty();
  if (step_failed)
    run.holds = RomHoldsText(PartBytes{&window, nullptr}, *buffers.file, *buffers.old,
                             run.contents);
  run.refused_after = ctx.refusals.refused() != 0;
}

int16_t FlashSerial(Context& ctx, int entry, const DiagRequest& request, DiagReply& reply,
                    Buffers& buffers, uint32_t length) {
  RomAccessScope access(ctx);
  MemoryWindow* window = nullptr;
  if (Result opened = OpenForFlash(ctx, entry, request, buffers, length, window); !opened.ok())
    return Fail(reply, opened);

  SetSerialCommandBit(ctx);
  const uint8_t rom_type = ReadRomType(ctx);
  const uint32_t size = length;
  SerialRun run;
  run.refused_before = ctx.refusals.refused() != 0;
  run.detected = rom_type > 4;
  // The chip erase clears the whole part, whatever size the ROM type names.
  // A part smaller than the window may be a larger one (SerialPartSize):
  // the whole window is read once, both to tell its size and to keep what
  // it holds (PlanContents).
  const uint32_t extent = std::min(window->Size(), kRomImageSize);
  const bool window_read = run.detected && SerialFlashSize(rom_type) != 0 &&
                           SerialFlashSize(rom_type) < extent;
  if (window_read) {
    buffers.old->Erase();
    window->ReadBlock(0, buffers.old->bytes, extent);
  }
  const uint32_t part_size =
      !run.detected ? 0
      : window_read ? PartSizeShownIn(*buffers.old, extent, SerialFlashSize(rom_type))
                    : SerialPartSize(ctx, *window);
  run.part_size = part_size;
  // An image or file longer than the part would wrap around and overwrite its start.
  run.too_large = run.detected && (size > part_size || buffers.LongerThan(part_size));
  if (run.detected && !run.too_large && !run.refused_before) {
    // The whole window is read: a part that repeats in it is told from
    // one with equal halves only while it is written (ProgramRepeatedWindow).
    run.contents =
        window_read ? PlanContentsFromCopy(extent, *buffers.file, *buffers.old, size,
                                           buffers.bytes_read, kRomImageSize)
                    : PlanContents(*window, *buffers.file, *buffers.old, size, buffers.bytes_read,
                                   kRomImageSize);
    if (HoldsFile(*buffers.file, *buffers.old, run.contents))
      run.same = true;
    else
      ProgramSerial(ctx, *window, buffers, rom_type, reply, run);
  }
  Verdict verdict = SerialVerdict(run, size, rom_type, reply.flash_result);
  if (run.refused_after) verdict = RefusedAfterWrite(verdict);
  const std::string size_line =
      run.detected && !run.too_large
          ? PartSizeLine("the ROM type", SerialFlashSize(rom_type), run.part_size)
          : std::string();
  AddPartSizeLine(verdict, size_line);

  if (!ParseRom(ctx, *window, *buffers.old, run.part_copy, run.part_size, reply))
    return ParseFailure(reply, verdict);
  reply.rom_capacity = run.part_size;
  ClearSerialCommandBit(ctx);
  access.Close();
  RefusedAtTheEnd(ctx, verdict, size_line);

  SetText(reply.message, verdict.text);
  return verdict.status;
}

}  // namespace

int16_t FlashOperation(Context& ctx, void*, const DiagRequest& request, DiagReply& reply) {
  const int entry = MatchAsicEntry(ctx);
  if (!ctx.config || entry < 0 || entry >= ctx.config->asic_count)
    return Fail(reply, kNoAsicEntryText);
  const AsicEntry& asic = ctx.config->asics[entry];
  if (request.source == VRX_FLASH_WHOLE_PART) return RestoreWholePart(ctx, entry, request, reply);

  const std::string path(FieldText(request.image_path));
  Buffers buffers;
  if (Result loaded = LoadImageFile(ctx, path, buffers, ctx.is_parallel); !loaded.ok())
    return Fail(reply, loaded);
  if (buffers.bytes_read == 0)
    return Fail(reply, ctx.is_parallel ? "File read error." : "Zero byte read.");

  const uint32_t length = static_cast<uint32_t>(buffers.file->bytes[2]) * 512;
  if (EndsBeforeImage(buffers.bytes_read, length))
    return Fail(reply, ShortFileText(path, buffers.bytes_read, length) + "\nNothing was written.");
  if (!DeviceMatches(ctx, asic, buffers.file->bytes))
    return Fail(reply, Printf("\"%s\" \nASIC DeviceID does not match with ImageFile's DeviceID!\n"
                              "Invalid BIOS image, can't flash ROM!",
                              path.c_str()));

  if (ctx.is_parallel) return FlashParallel(ctx, entry, request, reply, buffers, length);
  return FlashSerial(ctx, entry, request, reply, buffers, length);
}

}  // namespace vrx
