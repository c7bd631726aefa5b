#include "flash/parallel_flash.h"

#include <algorithm>

#include "config/config_tables.h"
#include "core/line_swap.h"
#include "core/progress.h"
#include "core/text.h"
#include "core/line_swap.h"
#include "flash/rom_window.h"
#include "flash/serial_controller.h"
#include "hw/hw_access.h"
#include "platform/platform.h"

namespace vrx {

namespace {

constexpr uint8_t kRetriesExhausted = 0x01;
constexpr uint8_t kEraseTimeout = 0x11;
constexpr uint8_t kByteTimeout = 0x12;
constexpr uint32_t kChipEraseLimitMs = 10000;
constexpr uint32_t kByteLimitMs = 500;
constexpr uint32_t kPageLimitMs = 1000;

// Truncates, so 1 of 3 gives 33. The length must not be zero; both loops that call this run their
// bodies only for a nonzero length.
int32_t Percent(uint32_t done, uint32_t length) {
  return static_cast<int32_t>(static_cast<double>(done) / length * 100.0);
}

// A JEDEC command cycle as the part sees it, through the board's wiring.
void WriteCommand(Context& ctx, MemoryWindow& window, uint32_t address, uint8_t data) {
  window.Write8(SwapAddress(ctx.line_swap, address), SwapDataOut(ctx.line_swap, data));
  SettleRead(ctx);
}

void Unlock(Context& ctx, MemoryWindow& window) {
  WriteCommand(ctx, window, 0x5555, 0xAA);
  WriteCommand(ctx, window, 0x2AAA, 0x55);
}

ParallelWriteResult ProgramByBytes(Context& ctx, MemoryWindow& window, const uint8_t* image,
                                   uint32_t length, uint16_t rom_id, bool restore) {
  Unlock(ctx, window);
  WriteCommand(ctx, window, 0x5555, 0x80);
  Unlock(ctx, window);
  WriteCommand(ctx, window, 0x5555, 0x10);
  Deadline erase(ctx, kChipEraseLimitMs);
  while (ReadParallelRomId(ctx, window) != rom_id) {
    if (erase.Expired()) return {kEraseTimeout, 0};
  }

  ProgressReporter progress(ctx);
  ParallelWriteResult first_failure;
  for (uint32_t offset = 0; offset < length; ++offset) {
    if (window.Read8(offset) == image[offset]) continue;
    Unlock(ctx, window);
    WriteCommand(ctx, window, 0x5555, 0xA0);
    // The data cycle addresses the array, whose lines need no translation.
    window.Write8(offset, image[offset]);
    SettleRead(ctx);
    Deadline ready(ctx, kByteLimitMs);
    while (window.Read8(offset) != image[offset]) {
      if (!ready.Expired()) continue;
      // A restore leaves the byte and writes the rest.
      if (!restore) return {kByteTimeout, offset};
      if (first_failure.ok()) first_failure = {kByteTimeout, offset};
      break;
    }
    progress.Report(Percent(offset, length));
  }
  progress.Finish();
  return first_failure.ok() ? ParallelWriteResult{0, length} : first_failure;
}

// The clock values are discarded; the calls themselves take up the time. The configured delay is
// therefore a number of clock reads, not milliseconds.
void ReadClock(Context& ctx, uint32_t times) {
  for (uint32_t i = 0; i < times; ++i) (void)ctx.platform->NowMs();
}

// The window address of each byte of a page, in the order the part's
// address lines count: the page stays contiguous on a swapped board.
struct PageAddresses {
  const LineSwap& swap;
  uint32_t start;
  uint32_t length;
  template <typename F>
  bool ForEach(F f) const {
    for (uint32_t i = 0; i < length; ++i) {
      // On a swapped board, i = 1 and i = 3 from start 0 give window addresses 0x0002 and 0x0006.
      // Addresses at or past kRomImageSize are skipped, but the caller's length is not checked
      // here, so the image must be readable wherever a page runs beyond it.
      uint32_t address = SwapAddress(swap, start + i);
      if (address >= kRomImageSize) continue;
      if (!f(address)) return false;
    }
    return true;
  }
};

void WritePage(Context& ctx, MemoryWindow& window, const uint8_t* image,
               const PageAddresses& page, uint32_t delay) {
  Unlock(ctx, window);
  WriteCommand(ctx, window, 0x5555, 0xA0);
  ReadClock(ctx, delay);
  page.ForEach([&](uint32_t address) {
    window.Write8(address, image[address]);
    ReadClock(ctx, delay);
    return true;
  });
}

bool PageMatches(Context& ctx, MemoryWindow& window, const uint8_t* image,
                 const PageAddresses& page) {
  return page.ForEach([&](uint32_t address) {
    bool same = window.Read8(address) == image[address];
    SettleRead(ctx);
    return same;
  });
}

// True when the page read back before the limit; false when it must be
// written again.
bool WaitPageWritten(Context& ctx, MemoryWindow& window, const uint8_t* image,
                     const PageAddresses& page) {
  Deadline deadline(ctx, kPageLimitMs);
  // Each pass compares from the start of the page and stops at the first difference, so success
  // means one complete matching pass.
  while (!PageMatches(ctx, window, image, page)) {
    if (deadline.Expired()) return false;
    ctx.hw->DelayMs(0);
  }
  return true;
}

// A restore writes only the pages that differ, and goes on past one that
// will not take its bytes.
ParallelWriteResult ProgramByPages(Context& ctx, MemoryWindow& window, const uint8_t* image,
                                   uint32_t length, uint32_t page_length, uint32_t total,
                                   bool restore) {
  const uint32_t delay = ctx.config->delay;
  ProgressReporter progress(ctx);
  uint32_t done = 0;
  ParallelWriteResult first_failure;
  for (uint32_t start = 0; start < total; start += page_length) {
    if (SwapAddress(ctx.line_swap, start) >= length) continue;
    PageAddresses page{ctx.line_swap, start, page_length};
    if (restore && PageMatches(ctx, window, image, page)) {
      done += page_length;
      continue;
    }
    int tries = ctx.config->repeat;
    for (;;) {
      WritePage(ctx, window, image, page, delay);
      if (WaitPageWritten(ctx, window, image, page)) break;
      if (--tries > 0) continue;
      if (!restore) return {kRetriesExhausted, done};
      if (first_failure.ok()) first_failure = {kRetriesExhausted, done};
      break;
    }
    done += page_length;
    progress.Report(Percent(std::min(done, length), length));
  }
  progress.Finish();
  return first_failure.ok() ? ParallelWriteResult{0, done} : first_failure;
}

ParallelWriteResult WriteParallelFlash(Context& ctx, MemoryWindow& window, const uint8_t* image,
                                       uint32_t length, uint16_t rom_id, bool restore) {
  const FlashRomEntry* part = FindFlashRom(ctx, rom_id);
  if (!part) return {};
  if (part->param == 0) return ProgramByBytes(ctx, window, image, length, rom_id, restore);
  return ProgramByPages(ctx, window, image, length, static_cast<uint32_t>(part->param),
                        part->size, restore);
}

}  // namespace

Result ParallelWriteResult::Failure(uint32_t total) const {
  return Result::Failure(Printf("Write Error %02X: %d of %d bytes written.", error,
                                static_cast<int>(count), static_cast<int>(total)));
}

ParallelWriteResult ProgramParallelFlash(Context& ctx, MemoryWindow& window, const uint8_t* image,
                                         uint32_t length, uint16_t rom_id) {
  return WriteParallelFlash(ctx, window, image, length, rom_id, false);
}

ParallelWriteResult RestoreParallelFlash(Context& ctx, MemoryWindow& window, const uint8_t* image,
                                         uint32_t length, uint16_t rom_id) {
  return WriteParallelFlash(ctx, window, image, length, rom_id, true);
}

}  // namespace vrx
