#include "flash/serial_flash.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "core/progress.h"
#include "core/text.h"
#include "flash/serial_controller.h"
#include "flash/serial_part_table.h"

namespace vrx {

namespace {

constexpr int kMaxPageErrors = 10;
constexpr uint32_t kWriteDisableLimitMs = 1000;
// Each wait of the ST routine, and of the ATMEL one but its erase's last.
constexpr uint32_t kStLimitMs = 5000;
constexpr uint32_t kAtmelLimitMs = 2000;

// What a page that keeps reading back wrong ends. A flash stops there: the
// image is not in the part, and the user is told. A restore writes the
// pages after it too: each page it leaves out is a range of the user's ROM
// lost for no gain, and its verification names the ranges still wrong.
enum class PageFailure { kStop, kWriteTheRest };

// What differs between the routines that drive a part page by page.
struct PageRoutine {
  PageFailure on_failure;
  uint32_t page_size;
  uint32_t write_command;
  uint32_t timeout_ms;
  const char* asic_timeout;
  const char* rom_timeout;
};

// Readings taken through a driver that refused a request cannot be trusted
// (the opcode register's other bits, the part's status): with kStop a
// routine that meets a refusal before its first store that erases or
// programs the part stops there, the last moment at which nothing of the
// part is lost. It stops so too on an `error` met before that store, which
// the refusal may have caused; without a refusal the error stands.
Result StopBeforeFirstWrite(Context& ctx, EarlierRefusal refusal, Result error = {}) {
  if (refusal == EarlierRefusal::kStop && ctx.refusals.refused() != 0)
    return Result::Failure("the access driver refused requests before the part was written",
                           kRefusedBeforePartWritten);
  return error;
}

Result WriteError(uint32_t offset) {
  return Result::Failure(Printf("write error at %d", static_cast<int>(offset)));
}

// The bytes of one page transfer. The controller's page command moves a
// whole page and drops one it did not collect completely, so a page that
// `length` ends inside is completed with what the part holds past the end:
// `tail`, read from the part before its pages are written.
struct PageBuffer {
  uint8_t bytes[kMaxSerialPageSize];
  uint32_t count;
};

// What the part holds from `length` to the end of the page `length` ends
// inside (nothing when it ends on a page boundary).
struct PartTail {
  uint32_t start = 0;
  uint32_t count = 0;
  uint8_t bytes[kMaxSerialPageSize] = {};
};

PartTail ReadPartTail(MemoryWindow& window, uint32_t length, uint32_t page_size) {
  PartTail tail;
  tail.start = length;
  const uint32_t page_end = (length + page_size - 1) / page_size * page_size;
  tail.count = std::min(page_end, window.Size()) - std::min(length, window.Size());
  if (tail.count) window.ReadBlock(length, tail.bytes, tail.count);
  return tail;
}

PageBuffer FillPage(const uint8_t* image, uint32_t offset, uint32_t length, uint32_t page_size,
                    const PartTail& tail) {
  PageBuffer page;
  page.count = page_size;
  for (uint32_t i = 0; i < page_size; ++i) {
    const uint32_t at = offset + i;
    page.bytes[i] = at < length ? image[at]
                    : at - tail.start < tail.count ? tail.bytes[at - tail.start]
                                                   : 0xFF;
  }
  return page;
}

void CopyPage(Context& ctx, MemoryWindow& window, const PageBuffer& page, uint32_t offset) {
  WriteWindowBytes(ctx, window, offset, page.bytes, page.count);
}

// Offset of the first byte of the page at `offset` that differs from what
// was sent, or the page's end when it matches.
uint32_t FirstMismatch(MemoryWindow& window, const PageBuffer& page, uint32_t offset) {
  return offset + window.CountEqual(offset, page.bytes, page.count);
}

// The page the controller moves for the board's part.
uint32_t PartPageSize(const Context& ctx) { return SerialPartFor(ctx.rom_type).page_size; }

int32_t Percent(uint32_t offset, uint32_t length) {
  return static_cast<int32_t>(static_cast<double>(offset) / length * 100.0);
}

// What the page transfers of one routine carry from one to the next.
struct PageState {
  bool untouched = true;  // no page written to the part yet
  // The status byte that showed the part idle after the last page written,
  // -1 before the first: only reads of the array and the controller's end of
  // transfer follow it, and neither changes the part's status, so it is the
  // byte a status read before the next page would return.
  int idle_status = -1;
};

// ST and ATMEL parts drop write enable after each program: re-arm it.
// `known_status`: the status byte as the last page left it, -1 when it must
// be read.
Result EnsureWriteEnabled(Context& ctx, MemoryWindow& window, const SerialCommands& cmd,
                          uint32_t timeout_ms, int known_status) {
  const uint8_t status =
      known_status >= 0 ? static_cast<uint8_t>(known_status) : ReadStatus(ctx, window, cmd);
  if (status & cmd.write_enabled_bit) return Result::Success();
  SendOpcode(ctx, window, cmd, kSendOpcode, kOpWriteEnable);
  if (Result e = WaitControllerIdle(ctx, timeout_ms, "timeout 2: poll idle after write enable");
      !e.ok())
    return e;
  if (!(ReadStatus(ctx, window, cmd) & cmd.write_enabled_bit))
    return Result::Failure("cannot set write enable");
  return Result::Success();
}

// One page transfer: `before_page` (write enable for ST and ATMEL parts),
// the page command, the page's stores and the waits for the controller and
// the part. `first_page` says what an earlier refusal does to the routine's
// first write to the part.
template <typename BeforePage>
Result WritePage(Context& ctx, MemoryWindow& window, const SerialCommands& cmd,
                 const PageRoutine& routine, const PageBuffer& page, uint32_t offset,
                 PageState& state, EarlierRefusal first_page, BeforePage before_page) {
  if (Result e = before_page(state.idle_status); !e.ok()) return e;
  WriteTransferControl(ctx, routine.write_command);
  if (state.untouched) {
    if (Result e = StopBeforeFirstWrite(ctx, first_page); !e.ok()) return e;
    state.untouched = false;
  }
  CopyPage(ctx, window, page, offset);
  if (Result e = WaitControllerIdle(ctx, routine.timeout_ms, routine.asic_timeout); !e.ok())
    return e;
  uint8_t idle_status = 0;
  if (Result e =
          WaitRomIdle(ctx, window, cmd, routine.timeout_ms, routine.rom_timeout, &idle_status);
      !e.ok())
    return e;
  state.idle_status = idle_status;
  WriteTransferControl(ctx, kEndTransfer);
  return Result::Success();
}

// The offset of the first byte of the page at `offset` that `readback`
// does not hold as sent (it holds the part's bytes up to `readback_end`),
// or the page's end when it matches.
uint32_t FirstMismatchIn(const uint8_t* readback, uint32_t readback_end, const PageBuffer& page,
                         uint32_t offset) {
  const uint32_t end = std::max(offset, std::min(offset + page.count, readback_end));
  return static_cast<uint32_t>(std::mismatch(readback + offset, readback + end, page.bytes).first -
                               readback);
}

// Writes every page and verifies it, redoing a page that reads back wrong;
// more than ten failed verifications in one call give up. A restore counts
// them per page, leaves a page that reaches the limit, and does not write a
// page the part already holds: a write can only put a sound page at risk.
// `first_page`: what an earlier refusal does to the first page, when it is
// the routine's first write to the part (no erase came before).
template <typename BeforePage>
Result WritePagesOneByOne(Context& ctx, MemoryWindow& window, const SerialCommands& cmd,
                          const PageRoutine& routine, const uint8_t* image, uint32_t length,
                          const PartTail& tail, EarlierRefusal first_page, BeforePage before_page,
                          uint32_t start) {
  PageState state;
  ProgressReporter progress(ctx);
  const bool restore = routine.on_failure == PageFailure::kWriteTheRest;
  Result first_failure;
  int errors = 0;
  uint32_t offset = start;
  while (offset < length) {
    const PageBuffer page = FillPage(image, offset, length, routine.page_size, tail);
    if (restore && FirstMismatch(window, page, offset) == offset + page.count) {
      offset += page.count;
      continue;
    }
    if (Result e =
            WritePage(ctx, window, cmd, routine, page, offset, state, first_page, before_page);
        !e.ok())
      return e;

    const uint32_t mismatch = FirstMismatch(window, page, offset);
    const bool written = mismatch == offset + page.count;
    const bool given_up = !written && ++errors > kMaxPageErrors;
    if (given_up && !restore) return WriteError(mismatch);
    if (given_up && first_failure.ok()) first_failure = WriteError(mismatch);
    if (written || given_up) {
      offset += page.count;
      if (restore) errors = 0;
    }
    progress.Report(Percent(std::min(offset, length), length));
  }
  progress.Finish();
  return first_failure;
}

// A flash that keeps what it reads back: every page is written, then the
// pages are read back in one read into `readback`, which then holds the
// part's bytes from `start` to the end of the last page; a page that reads
// back wrong is written and read again. As above, more than ten failed
// verifications in one call give up, at the first byte still wrong.
template <typename BeforePage>
Result WritePagesThenVerify(Context& ctx, MemoryWindow& window, const SerialCommands& cmd,
                            const PageRoutine& routine, const uint8_t* image, uint32_t length,
                            const PartTail& tail, EarlierRefusal first_page, BeforePage before_page,
                            uint32_t start, uint8_t* readback) {
  PageState state;
  ProgressReporter progress(ctx);
  for (uint32_t offset = start; offset < length; offset += routine.page_size) {
    const PageBuffer page = FillPage(image, offset, length, routine.page_size, tail);
    if (Result e =
            WritePage(ctx, window, cmd, routine, page, offset, state, first_page, before_page);
        !e.ok())
      return e;
    progress.Report(Percent(std::min(offset + page.count, length), length));
  }
  progress.Finish();

  const uint32_t pages_end = (length + routine.page_size - 1) / routine.page_size * routine.page_size;
  const uint32_t readback_end = std::min({pages_end, window.Size(), kRomImageSize});
  if (readback_end > start) window.ReadBlock(start, readback + start, readback_end - start);
  int errors = 0;
  for (uint32_t offset = start; offset < length; offset += routine.page_size) {
    // A page inside the image that read back as sent needs no page buffer.
    const uint32_t page_end = offset + routine.page_size;
    if (page_end <= length && page_end <= readback_end &&
        std::memcmp(readback + offset, image + offset, routine.page_size) == 0)
      continue;
    const PageBuffer page = FillPage(image, offset, length, routine.page_size, tail);
    for (;;) {
      const uint32_t mismatch = FirstMismatchIn(readback, readback_end, page, offset);
      if (mismatch == offset + page.count) break;
      if (++errors > kMaxPageErrors) return WriteError(mismatch);
      if (Result e =
              WritePage(ctx, window, cmd, routine, page, offset, state, first_page, before_page);
          !e.ok())
        return e;
      if (offset < readback_end)
        window.ReadBlock(offset, readback + offset, std::min(offset + page.count, readback_end) - offset);
    }
  }
  return Result::Success();
}

// The pages one by one, or, given a `readback` buffer, all of them and then
// their verification in one read.
template <typename BeforePage>
Result WritePages(Context& ctx, MemoryWindow& window, const SerialCommands& cmd,
                  const PageRoutine& routine, const uint8_t* image, uint32_t length,
                  const PartTail& tail, EarlierRefusal first_page, BeforePage before_page,
                  uint32_t start, uint8_t* readback) {
  if (readback && routine.on_failure == PageFailure::kStop)
    return WritePagesThenVerify(ctx, window, cmd, routine, image, length, tail, first_page,
                                before_page, start, readback);
  return WritePagesOneByOne(ctx, window, cmd, routine, image, length, tail, first_page,
                            before_page, start);
}

// Compared a page's worth at a time against erased bytes; the comparison
// stops at the first byte that differs, as one over the whole length does.
bool ReadsErased(MemoryWindow& window, uint32_t length) {
  if (length > kRomImageSize) return false;
  uint8_t erased[256];
  std::memset(erased, 0xFF, sizeof erased);
  for (uint32_t at = 0; at < length; at += sizeof erased) {
    const uint32_t n = std::min<uint32_t>(sizeof erased, length - at);
    if (window.CountEqual(at, erased, n) != n) return false;
  }
  return true;
}

// What differs between the ST and the ATMEL routine.
struct EraseRoutine {
  uint32_t first_command;
  uint8_t erase_opcode;
  uint32_t timeout_ms;
  uint32_t erase_poll_ms;
  const char* erase_rom_timeout;
};

// The write enable the chip erase needs.
Result EnableErase(Context& ctx, MemoryWindow& window, const SerialCommands& cmd,
                   const EraseRoutine& routine) {
  SendOpcode(ctx, window, cmd, routine.first_command, kOpWriteEnable);
  if (Result e =
          WaitControllerIdle(ctx, routine.timeout_ms, "timeout 1: poll idle after write enable");
      !e.ok())
    return e;
  return WaitRomIdle(ctx, window, cmd, routine.timeout_ms,
                     "timeout 1: poll rom idle after write enable");
}

Result EraseChip(Context& ctx, MemoryWindow& window, const SerialCommands& cmd,
                 const EraseRoutine& routine, EarlierRefusal refusal) {
  if (Result e = EnableErase(ctx, window, cmd, routine); !e.ok())
    return StopBeforeFirstWrite(ctx, refusal, std::move(e));

  WriteWindowByte(ctx, window, 0, 0);
  SelectOpcode(ctx, cmd, kSendOpcode, routine.erase_opcode);
  if (Result e = StopBeforeFirstWrite(ctx, refusal); !e.ok()) return e;
  StartTransfer(ctx, window);
  if (Result e = WaitControllerIdle(ctx, routine.timeout_ms, "timeout: poll idle after bulk erase");
      !e.ok())
    return e;
  if (Result e = WaitRomIdle(ctx, window, cmd, routine.erase_poll_ms, routine.erase_rom_timeout);
      !e.ok())
    return e;
  RestoreOpcodeRegister(ctx, cmd);
  WriteTransferControl(ctx, kEndTransfer);
  return Result::Success();
}

// The pages from `start` to `length` of an erased ST or ATMEL part.
Result WriteErasedPages(Context& ctx, MemoryWindow& window, const SerialCommands& cmd,
                        const uint8_t* image, uint32_t start, uint32_t length, uint32_t timeout_ms,
                        PageFailure on_failure, uint8_t* readback) {
  const uint32_t page_size = PartPageSize(ctx);
  PageRoutine pages{on_failure, page_size, PageWriteCommand(page_size), timeout_ms,
                    "timeout : poll asic idle after rom write",
                    "timeout : poll rom idle after rom write"};
  // Read after the erase: the last page is completed with erased bytes.
  const PartTail tail = ReadPartTail(window, length, pages.page_size);
  // The erase was the first write.
  return WritePages(
      ctx, window, cmd, pages, image, length, tail, EarlierRefusal::kWriteOn,
      [&](int known_status) {
        return EnsureWriteEnabled(ctx, window, cmd, timeout_ms, known_status);
      },
      start, readback);
}

Result EraseAndProgram(Context& ctx, MemoryWindow& window, const uint8_t* image, uint32_t length,
                       const EraseRoutine& erase, PageFailure on_failure, EarlierRefusal refusal,
                       uint8_t* readback = nullptr) {
  SerialCommands cmd = StCommands(ctx);
  // A refused read of the opcode register would be written back into it.
  if (Result e = StopBeforeFirstWrite(ctx, refusal); !e.ok()) return e;
  Result error = EraseChip(ctx, window, cmd, erase, refusal);
  if (error.ok() && !ReadsErased(window, length)) error = Result::Failure("data not erased");
  if (error.ok())
    error = WriteErasedPages(ctx, window, cmd, image, 0, length, erase.timeout_ms, on_failure,
                             readback);
  RestoreOpcodeRegister(ctx, cmd);
  return error;
}

Result WriteDisable(Context& ctx, MemoryWindow& window, const SerialCommands& cmd) {
  Deadline deadline(ctx, kWriteDisableLimitMs);
  Result error;
  for (;;) {
    SendOpcode(ctx, window, cmd, kSendWriteDisable, kOpWriteDisable);
    error = WaitControllerIdle(ctx, kWriteDisableLimitMs, "timeout : not idle after write disable");
    if (!error.ok()) break;
    if (!(ReadStatus(ctx, window, cmd) & cmd.write_enabled_bit)) break;
    if (deadline.Expired()) {
      error = Result::Failure("READ_STATUS 2 not responding");
      break;
    }
  }
  if (error.ok()) WriteTransferControl(ctx, kEndTransfer);
  RestoreOpcodeRegister(ctx, cmd);
  return error;
}

constexpr EraseRoutine kEraseSt{kSendOpcode, kOpChipEraseSt, kStLimitMs, 5000,
                               "timeout : poll rom idle after bulk erase"};
constexpr EraseRoutine kEraseAtmel{kSendOpcodeFirstAtmel, kOpChipEraseAtmel, kAtmelLimitMs, 5000,
                                  "timeout: poll rom idle after bulk erase"};

// The write enable of the generic parts, which keep it from page to page.
Result EnableGenericWrites(Context& ctx, MemoryWindow& window, const SerialCommands& cmd) {
  if (ReadStatus(ctx, window, cmd) & cmd.write_enabled_bit) return Result::Success();
  SendOpcode(ctx, window, cmd, kSendOpcode, kOpWriteEnable);
  if (Result e = WaitControllerIdle(ctx, 2000, "timeout : not idle after write enable"); !e.ok())
    return e;
  if (!(ReadStatus(ctx, window, cmd) & cmd.write_enabled_bit))
    return Result::Failure("cannot set write enable");
  return Result::Success();
}

Result WriteGeneric(Context& ctx, MemoryWindow& window, const uint8_t* image, uint32_t length,
                    PageFailure on_failure, EarlierRefusal refusal, uint8_t* readback = nullptr) {
  SerialCommands cmd = GenericCommands();
  // These parts replace each page written and erase nothing else: the last
  // page keeps what the part holds past `length`.
  const uint32_t page_size = PartPageSize(ctx);
  const PartTail tail = ReadPartTail(window, length, page_size);
  if (Result e = EnableGenericWrites(ctx, window, cmd); !e.ok())
    return StopBeforeFirstWrite(ctx, refusal, std::move(e));
  PageRoutine pages{on_failure, page_size, PageWriteCommand(page_size), 2000,
                    "timeout : asic not idle after rom write",
                    "timeout : rom not idle after rom write"};
  return WritePages(
      ctx, window, cmd, pages, image, length, tail, refusal, [](int) { return Result::Success(); },
      0, readback);
}

}  // namespace

Result ProgramSerialSt(Context& ctx, MemoryWindow& window, const uint8_t* image, uint32_t length,
                       EarlierRefusal refusal, uint8_t* readback) {
  return EraseAndProgram(ctx, window, image, length, kEraseSt, PageFailure::kStop, refusal,
                         readback);
}

Result ProgramSerialAtmel(Context& ctx, MemoryWindow& window, const uint8_t* image, uint32_t length,
                          EarlierRefusal refusal, uint8_t* readback) {
  return EraseAndProgram(ctx, window, image, length, kEraseAtmel, PageFailure::kStop, refusal,
                         readback);
}

Result ProgramSerialGeneric(Context& ctx, MemoryWindow& window, const uint8_t* image,
                            uint32_t length, EarlierRefusal refusal, uint8_t* readback) {
  return WriteGeneric(ctx, window, image, length, PageFailure::kStop, refusal, readback);
}

// Restores put back what a test wrote over the user's bytes: they write on
// after a refusal, the best the part can be left with.
Result RestoreSerialSt(Context& ctx, MemoryWindow& window, const uint8_t* image, uint32_t length) {
  return EraseAndProgram(ctx, window, image, length, kEraseSt, PageFailure::kWriteTheRest,
                         EarlierRefusal::kWriteOn);
}

Result RestoreSerialAtmel(Context& ctx, MemoryWindow& window, const uint8_t* image,
                          uint32_t length) {
  return EraseAndProgram(ctx, window, image, length, kEraseAtmel, PageFailure::kWriteTheRest,
                         EarlierRefusal::kWriteOn);
}

Result RestoreSerialGeneric(Context& ctx, MemoryWindow& window, const uint8_t* image,
                            uint32_t length) {
  return WriteGeneric(ctx, window, image, length, PageFailure::kWriteTheRest,
                      EarlierRefusal::kWriteOn);
}

Result ProgramErasedSerialPages(Context& ctx, MemoryWindow& window, const uint8_t* image,
                                uint32_t start, uint32_t length, uint8_t rom_type,
                                uint8_t* readback) {
  const uint32_t timeout_ms =
      SerialPartFor(rom_type).programming == SerialProgramming::kAtmel ? kAtmelLimitMs : kStLimitMs;
  SerialCommands cmd = StCommands(ctx);
  Result error = WriteErasedPages(ctx, window, cmd, image, start, length, timeout_ms,
                                  PageFailure::kStop, readback);
  RestoreOpcodeRegister(ctx, cmd);
  return error;
}

Result SerialWriteDisableSt(Context& ctx, MemoryWindow& window) {
  return WriteDisable(ctx, window, StCommands(ctx));
}

Result SerialWriteDisableGeneric(Context& ctx, MemoryWindow& window) {
  return WriteDisable(ctx, window, GenericCommands());
}

void SerialEndTransfer(Context& ctx) { WriteTransferControl(ctx, kEndTransfer); }

SerialCommands PartCommands(Context& ctx) {
  return SerialPartFor(ctx.rom_type).programming == SerialProgramming::kGeneric
             ? GenericCommands()
             : StCommands(ctx);
}

SerialRoutines SerialRoutinesFor(uint8_t rom_type) {
  switch (SerialPartFor(rom_type).programming) {
    case SerialProgramming::kAtmel:
      return {ProgramSerialAtmel, SerialWriteDisableSt, RestoreSerialAtmel};
    case SerialProgramming::kSt:
      return {ProgramSerialSt, SerialWriteDisableSt, RestoreSerialSt};
    case SerialProgramming::kGeneric:
      return {ProgramSerialGeneric, SerialWriteDisableGeneric, RestoreSerialGeneric};
    case SerialProgramming::kNone:
      break;
  }
  return {nullptr, nullptr, nullptr};
}

}  // namespace vrx
