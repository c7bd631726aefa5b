// Identifying a parallel part without leaving a mark on it.
//
// The product-ID sequence is sent with straight lines and, when the
// configuration does not know the answer, once more through the swapped
// tables. A part that takes plain writes as data (a page-write part whose
// data protection is off) stores the cycles of a sequence it does not
// decode: the swapped cycles on a straight board, the straight ones on a
// swapped board. So the window is copied before the first cycle and
// compared after the last, and a part that answered the straight sequence
// is not sent the swapped one at all.
#include <algorithm>
#include <memory>

#include "core/rom_image.h"
#include "core/text.h"
#include "flash/rom_restore.h"
#include "flash/rom_window.h"
#include "flash/serial_controller.h"

namespace vrx {
namespace {

// Longest a part that took a write as data stays busy with it: the page
// algorithm's wait for one page.
constexpr uint32_t kBusyLimitMs = 1000;

// A busy part answers reads with data polling, whose toggle bit changes on
// every read; two equal reads in a row mean it is idle. False when it is
// still busy at the limit.
bool WaitUntilIdle(Context& ctx, MemoryWindow& window) {
  Deadline limit(ctx, kBusyLimitMs);
  uint8_t last = window.Read8(0);
  for (;;) {
    const uint8_t now = window.Read8(0);
    if (now == last) return true;
    if (limit.Expired()) return false;
    last = now;
  }
}

// The window as it was before identification wrote anything.
class WindowCopy {
 public:
  explicit WindowCopy(MemoryWindow& window) : window_(window), copy_(NewRomImage()) {
    length_ = copy_ ? std::min(window.Size(), kRomImageSize) : 0;
    if (copy_) window.ReadBlock(0, copy_->bytes, length_);
  }

  bool taken() const { return copy_ != nullptr; }
  const uint8_t* bytes() const { return copy_->bytes; }
  uint32_t length() const { return length_; }

  // Bytes the window now holds differently, over the whole window: a
  // cycle through the wrong tables, or a page written back, can reach any
  // of them.
  ChangedRanges Changed() const { return FindChangedRanges(window_, copy_->bytes, length_); }

 private:
  MemoryWindow& window_;
  std::unique_ptr<RomImage> copy_;
  uint32_t length_ = 0;
};

// The part decoded the straight sequence when the ID read returned other
// bytes than the array holds at offsets 0 and 1 while nothing was stored.
// A swapped board sees the straight cycles on other pins (0x5555 arrives as
// 0x2DAA with 0xAA as 0xD2), so it cannot have entered ID mode: the answer
// comes from a straight-wired part, and the swapped tables cannot be the
// ones it needs.
bool AnsweredStraight(const WindowCopy& before, uint16_t id, const ChangedRanges& changed) {
  if (!changed.empty() || before.length() < 2) return false;
  return (id & 0xFF) != before.bytes()[0] || (id >> 8) != before.bytes()[1];
}

}  // namespace

uint16_t IdentifyParallelPart(Context& ctx, MemoryWindow& window, uint32_t& part_size) {
  SetLineSwap(ctx.line_swap, false);
  // A copy read from a part that is still busy holds status bits, not data.
  const bool idle = WaitUntilIdle(ctx, window);
  const WindowCopy before(window);
  uint16_t id = ReadParallelRomId(ctx, window);
  part_size = FlashRomSize(ctx, id);
  // Without a copy to check against, nothing more is sent.
  if (!idle || !before.taken()) return id;

  WaitUntilIdle(ctx, window);
  ChangedRanges changed = before.Changed();
  if (part_size == 0 && !AnsweredStraight(before, id, changed)) {
    SetLineSwap(ctx.line_swap, true);
    id = ReadParallelRomId(ctx, window);
    part_size = FlashRomSize(ctx, id);
    WaitUntilIdle(ctx, window);
    changed = before.Changed();
  }
  // A known part can be given its bytes back with its own algorithm. What
  // stays changed is read again whether or not the restore says it worked:
  // a restore that failed may have changed other bytes.
  if (!changed.empty() && part_size != 0) {
    RestoreRomContents(ctx, window, before.bytes(), std::min(before.length(), part_size));
    WaitUntilIdle(ctx, window);
    changed = before.Changed();
  }
  ctx.rom_access.probe_changed.Add(changed);
  return id;
}

std::string ProbeChangeText(const Context& ctx) {
  const ChangedRanges& changed = ctx.rom_access.probe_changed;
  if (changed.empty()) return {};
  return Printf(
      "Identifying the flash part changed %u byte%s of the ROM at %s: the part stored command "
      "writes as data, and they could not be put back.",
      static_cast<unsigned>(changed.bytes), changed.bytes == 1 ? "" : "s",
      changed.Text().c_str());
}

}  // namespace vrx
