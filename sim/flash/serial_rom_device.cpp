#include "sim/flash/serial_rom_device.h"

#include <algorithm>
#include <cstring>

namespace vrx::sim {

SerialRomDevice::SerialRomDevice(const SerialPartModel& model, const RomDeviceOptions& options,
                                 SimClock& clock)
    : part_(model, options, clock),
      clock_(clock),
      timed_(options.timing_datasheet),
      stuck_fault_(options.faults.controller_stuck),
      stuck_after_(options.faults.controller_stuck_after),
      hold_transfer_(options.faults.hold_controller_transfer),
      hold_us_(uint64_t{options.faults.hold_controller_ms} * 1000) {}

// Low bits of the control word: bit 9 data write (bits 16..23 = length - 1),
// bit 4 status read, bit 1 write disable, bit 0 opcode; none ends the transfer.
SerialRomDevice::Mode SerialRomDevice::Decode(uint32_t control) {
  if (control & 0x0200) return Mode::kPageData;
  if (control & 0x0010) return Mode::kStatus;
  if (control & 0x0002) return Mode::kWriteDisable;
  if (control & 0x0001) return Mode::kOpcode;
  return Mode::kIdle;
}

uint64_t SerialRomDevice::FinishTransfer(uint64_t shifted_q) {
  if (stuck_fault_ && transfers_ >= stuck_after_) stuck_ = true;
  ++transfers_;
  const bool held = hold_transfer_ != 0 && transfers_ == hold_transfer_;
  held_ = held;
  if (!timed_ && !held) return clock_.PeekUs();
  const uint64_t own_end =
      timed_ ? (shifted_q + kBytesPerUs - 1) / kBytesPerUs + kTransferSetupUs : clock_.PeekUs();
  // A held transfer ends that much later, and so does the part's start.
  transfer_end_us_ = held ? own_end + hold_us_ : own_end;
  return transfer_end_us_;
}

bool SerialRomDevice::ControllerBusy() {
  if (stuck_) return true;
  return (timed_ || held_) && transfer_end_us_ > 0 && clock_.PeekUs() < transfer_end_us_;
}

uint8_t SerialRomDevice::WindowRead(uint32_t offset) {
  if (commands_enabled_ && mode_ == Mode::kStatus && offset == 0)
    return part_.StatusTransfer(Opcode());
  return part_.Read(offset);
}

bool SerialRomDevice::PlainRun(uint32_t offset) const {
  return part_.settled() && !(commands_enabled_ && mode_ == Mode::kStatus && offset == 0);
}

bool SerialRomDevice::ReadRun(uint32_t offset, uint8_t* out, uint32_t length) {
  if (!PlainRun(offset)) return false;
  const FlashArray& array = part_.array();
  const uint32_t mask = array.size() - 1;
  if ((offset & mask) + length <= array.size()) {
    std::memcpy(out, array.cells() + (offset & mask), length);
    return true;
  }
  for (uint32_t i = 0; i < length; ++i) out[i] = array.Read((offset + i) & mask);
  return true;
}

bool SerialRomDevice::CompareRun(uint32_t offset, const uint8_t* data, uint32_t length,
                                 uint32_t& matched) {
  if (!PlainRun(offset)) return false;
  const FlashArray& array = part_.array();
  const uint32_t mask = array.size() - 1;
  if ((offset & mask) + length <= array.size()) {
    const uint8_t* cells = array.cells() + (offset & mask);
    if (std::memcmp(cells, data, length) == 0) {
      matched = length;
    } else {
      matched = static_cast<uint32_t>(std::mismatch(cells, cells + length, data).first - cells);
    }
    return true;
  }
  uint32_t n = 0;
  while (n < length && array.Read((offset + n) & mask) == data[n]) ++n;
  matched = n;
  return true;
}

void SerialRomDevice::WindowWrite(uint32_t offset, uint8_t value) {
  if (!commands_enabled_) return;
  switch (mode_) {
    case Mode::kOpcode:
      part_.Opcode(OpcodeFrame::kCommand, Opcode(), FinishTransfer(NowQuarters() + 1));
      break;
    case Mode::kWriteDisable:
      part_.Opcode(OpcodeFrame::kWriteDisable, Opcode(), FinishTransfer(NowQuarters() + 1));
      break;
    case Mode::kPageData:
      CollectPageByte(offset, value);
      break;
    case Mode::kStatus:
    case Mode::kIdle:
      break;
  }
}

// The controller sends the first store's address and then the data, each
// byte as soon as it is stored and the shifter is free, so the stores of one
// page must follow each other: one out of order ends the transfer in the
// middle of a byte, and the part drops the page.
void SerialRomDevice::CollectPageByte(uint32_t offset, uint8_t value) {
  if (page_dropped_) return;
  const uint64_t now_q = timed_ ? NowQuarters() : 0;
  if (collected_ == 0) {
    page_start_ = offset;
    page_shifted_q_ = now_q + kPageHeaderBytes;
  } else if (offset != page_start_ + collected_) {
    page_dropped_ = true;
    return;
  }
  page_shifted_q_ = std::max(page_shifted_q_, now_q) + 1;
  page_[collected_++] = value;
  if (collected_ == page_length_) CompletePage();
}

void SerialRomDevice::CompletePage() {
  const uint64_t sent = FinishTransfer(page_shifted_q_);
  part_.ProgramPage(page_start_, page_.data(), collected_, sent);
  collected_ = 0;
}

// Stores outside a page transfer that only select or read do nothing, and
// neither do the stores after a dropped page; an opcode store starts a
// transfer of its own each time, so those runs are made byte by byte.
bool SerialRomDevice::WriteRun(uint32_t offset, const uint8_t* bytes, uint32_t length,
                               uint32_t accesses_before, uint32_t accesses_after) {
  const bool stores_do_nothing = !commands_enabled_ || mode_ == Mode::kStatus ||
                                 mode_ == Mode::kIdle;
  if (stores_do_nothing) {
    clock_.ChargeAccesses(uint64_t{length} * (accesses_before + accesses_after));
    return true;
  }
  if (mode_ != Mode::kPageData) return false;
  CollectPageRun(offset, bytes, length, accesses_before, accesses_after);
  return true;
}

// CollectPageByte for a run: the stores of a run follow each other, so only
// the first store of each piece up to a page's end is checked for order,
// and the piece's bytes are copied at once. The clock moves around each
// store as it would byte by byte, and a completed page is sent at its last
// store, before the traffic that follows that store.
void SerialRomDevice::CollectPageRun(uint32_t offset, const uint8_t* bytes, uint32_t length,
                                     uint32_t before, uint32_t after) {
  uint32_t done = 0;
  while (done < length && !page_dropped_) {
    if (collected_ == 0) {
      page_start_ = offset + done;
      page_shifted_q_ = (timed_ ? (clock_.PeekUs() + before) * kBytesPerUs : 0) + kPageHeaderBytes;
    } else if (offset + done != page_start_ + collected_) {
      page_dropped_ = true;
      break;
    }
    const uint32_t piece = std::min(length - done, page_length_ - collected_);
    for (uint32_t i = 0; i < piece; ++i) {
      if (i > 0) clock_.ChargeAccesses(after);
      clock_.ChargeAccesses(before);
      if (timed_) page_shifted_q_ = std::max(page_shifted_q_, NowQuarters()) + 1;
    }
    std::memcpy(page_.data() + collected_, bytes + done, piece);
    collected_ += piece;
    done += piece;
    if (collected_ == page_length_) CompletePage();
    clock_.ChargeAccesses(after);
  }
  clock_.ChargeAccesses(uint64_t{length - done} * (before + after));
}

uint32_t SerialRomDevice::ReadControllerRegister(uint32_t offset) {
  if (offset == kControlRegister) {
    return (control_ & ~kBusyBits) | (ControllerBusy() ? kBusyBits : 0);
  }
  if (offset == kOpcodeRegister) return opcode_register_;
  return 0;
}

void SerialRomDevice::WriteControllerRegister(uint32_t offset, uint32_t value) {
  if (offset == kOpcodeRegister) {
    opcode_register_ = value;
    return;
  }
  if (offset != kControlRegister) return;
  control_ = value;
  mode_ = Decode(value);
  // A new command drops a page that was not completely collected.
  collected_ = 0;
  page_dropped_ = false;
  page_length_ = ((value >> 16) & 0xFF) + 1;
}

void SerialRomDevice::UseFileStore(std::unique_ptr<RomFileStore> store) {
  store_ = std::move(store);
  part_.array().SetObserver(store_ ? this : nullptr);
}

void SerialRomDevice::CellWillChange(uint32_t address, uint8_t value) {
  // A file that cannot take the part's contents leaves persistence to the
  // end of each call, as without a store.
  if (!store_->started() && !store_->Start(Contents())) return UseFileStore(nullptr);
  store_->Put(address, value);
}

std::vector<uint8_t> SerialRomDevice::Contents() const {
  const FlashArray& array = part_.array();
  std::vector<uint8_t> contents(array.size());
  for (uint32_t i = 0; i < array.size(); ++i) contents[i] = array.Read(i);
  return contents;
}

}  // namespace vrx::sim
