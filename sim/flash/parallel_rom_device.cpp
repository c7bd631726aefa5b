#include "sim/flash/parallel_rom_device.h"

namespace vrx::sim {
namespace {

constexpr uint32_t kCommandAddressMask = 0x7FFF;  // A0..A14 decode command cycles
constexpr uint32_t kUnlockAddress1 = 0x5555;
constexpr uint32_t kUnlockAddress2 = 0x2AAA;

}  // namespace

ParallelRomDevice::ParallelRomDevice(const ParallelPartModel& model,
                                     const RomDeviceOptions& options, SimClock& clock)
    : model_(model),
      clock_(clock),
      wiring_(options.wiring_swapped),
      array_(model.size, options.faults,
             wiring_.PartAddress(options.faults.bitflip_offset & kWindowMask) & (model.size - 1),
             wiring_.PartAddress(options.faults.disturb_offset & kWindowMask) & (model.size - 1)),
      timer_(clock, {options.timing_datasheet, options.faults.stuck_busy,
                     options.faults.stuck_busy_after, options.faults.slow_factor,
                     options.faults.hold_busy_op, uint64_t{options.faults.hold_busy_ms} * 1000}),
      timed_(options.timing_datasheet),
      byte_program_us_(options.timing_max ? model.max_byte_program_us : model.byte_program_us),
      chip_erase_us_(options.timing_max ? model.max_chip_erase_us : model.chip_erase_us),
      page_write_us_(options.timing_max ? model.max_page_write_us : model.page_write_us),
      ignore_protect_(options.faults.ignore_protect),
      protected_(options.protect) {}

uint8_t ParallelRomDevice::ReadPart(uint32_t address) {
  if (loading_) {
    // Without timing the write happens as soon as loading stops, and a read
    // is the first sign of that.
    if (!timed_ || LoadExpired()) {
      CommitLoad();
    } else if (loaded_count_ > 0) {
      return BusyStatus();
    }
  }
  if (timer_.Busy()) return BusyStatus();
  if (id_mode_) return (address & 1) ? model_.device_id : model_.manufacturer_id;
  return array_.Read(address);
}

void ParallelRomDevice::WritePart(uint32_t address, uint8_t data) {
  if (loading_ && TakeByLoad(address, data)) return;
  if (timer_.Busy()) return;
  Decode(address, data);
}

void ParallelRomDevice::Decode(uint32_t address, uint8_t data) {
  const uint32_t at = address & kCommandAddressMask;
  switch (cycle_) {
    case Cycle::kUnlock1:
      if (at == kUnlockAddress2 && data == 0x55) {
        cycle_ = Cycle::kUnlock2;
        return;
      }
      break;
    case Cycle::kUnlock2:
      if (at == kUnlockAddress1) {
        cycle_ = Cycle::kReady;
        Command(data);
        return;
      }
      break;
    case Cycle::kErase1:
      if (at == kUnlockAddress1 && data == 0xAA) {
        cycle_ = Cycle::kErase2;
        return;
      }
      break;
    case Cycle::kErase2:
      if (at == kUnlockAddress2 && data == 0x55) {
        cycle_ = Cycle::kErase3;
        return;
      }
      break;
    case Cycle::kErase3:
      if (at == kUnlockAddress1 && data == 0x10) {
        cycle_ = Cycle::kReady;
        ChipErase();
        return;
      }
      break;
    case Cycle::kProgramByte:
      cycle_ = Cycle::kReady;
      ProgramByte(address, data);
      return;
    case Cycle::kReady:
      break;
  }
  // Not the cycle the sequence expected: it is abandoned and this write is
  // taken as the start of whatever comes next.
  cycle_ = Cycle::kReady;
  if (at == kUnlockAddress1 && data == 0xAA) {
    cycle_ = Cycle::kUnlock1;
  } else if (data == 0xF0 && id_mode_) {
    id_mode_ = false;
  } else {
    PlainWrite(address, data);
  }
}

void ParallelRomDevice::Command(uint8_t command) {
  const bool byte_part = model_.family == ParallelFamily::kByteProgram;
  switch (command) {
    case 0x90:
      id_mode_ = true;
      break;
    case 0xF0:
      id_mode_ = false;
      break;
    case 0xA0:
      if (byte_part) {
        cycle_ = Cycle::kProgramByte;
      } else {
        protected_ = true;  // any unlocked write turns data protection on
        OpenLoad();
      }
      break;
    case 0x80:
      if (byte_part) cycle_ = Cycle::kErase1;
      break;
    default:
      break;
  }
}

// Byte-program parts take data only inside a command; an unprotected
// page-write part takes any write as the first byte of a page load.
void ParallelRomDevice::PlainWrite(uint32_t address, uint8_t data) {
  if (model_.family != ParallelFamily::kPageWrite) return;
  if (protected_ && !ignore_protect_) return;
  OpenLoad();
  TakeByLoad(address, data);
}

void ParallelRomDevice::ProgramByte(uint32_t address, uint8_t data) {
  id_mode_ = false;
  array_.Program(address, data);
  busy_data_ = data;
  timer_.Start(byte_program_us_);
  array_.OperationStarted(timer_.started());
}

void ParallelRomDevice::ChipErase() {
  id_mode_ = false;
  array_.EraseAll();
  busy_data_ = 0xFF;
  timer_.Start(chip_erase_us_);
  array_.OperationStarted(timer_.started());
}

// Data polling: DQ7 is the complement of the byte being written and DQ6
// toggles on every read until the operation ends.
uint8_t ParallelRomDevice::BusyStatus() {
  toggle_ = !toggle_;
  return static_cast<uint8_t>((~busy_data_ & 0x80) | (toggle_ ? 0x40 : 0) | (busy_data_ & 0x3F));
}

void ParallelRomDevice::OpenLoad() {
  loading_ = true;
  loaded_count_ = 0;
  loaded_.reset();
  if (timed_) last_load_us_ = clock_.PeekUs();
}

bool ParallelRomDevice::LoadExpired() {
  return timed_ && clock_.PeekUs() - last_load_us_ >= model_.load_idle_us;
}

// True when the write belongs to the open load (loaded, or too late to be
// loaded); false when the load has ended and the write is for the decoder.
bool ParallelRomDevice::TakeByLoad(uint32_t address, uint8_t data) {
  const uint64_t now = timed_ ? clock_.PeekUs() : 0;
  if (timed_ && now - last_load_us_ >= model_.load_idle_us) {
    CommitLoad();
    return false;
  }
  const uint32_t page = address / model_.page_size;
  if (loaded_count_ > 0 && page != load_page_) {
    CommitLoad();
    return false;
  }
  if (timed_ && now - last_load_us_ > model_.load_window_us) return true;
  const uint32_t index = address % model_.page_size;
  if (!loaded_[index]) {
    loaded_[index] = true;
    ++loaded_count_;
  }
  load_page_ = page;
  load_data_[index] = data;
  busy_data_ = data;
  last_load_us_ = now;
  return true;
}

void ParallelRomDevice::ApplyLoad(FlashArray& array) const {
  const uint32_t base = load_page_ * model_.page_size;
  for (uint32_t i = 0; i < model_.page_size; ++i) {
    if (loaded_[i]) {
      array.Replace(base + i, load_data_[i]);
    } else if (model_.unloaded_bytes_erased) {
      array.EraseCell(base + i);
    }
  }
}

void ParallelRomDevice::CommitLoad() {
  loading_ = false;
  if (loaded_count_ == 0) return;
  id_mode_ = false;
  ApplyLoad(array_);
  loaded_count_ = 0;
  if (!timed_) {
    timer_.Start(page_write_us_);
  } else {
    // The write began when the part stopped waiting for more bytes, which
    // may have been long before this access.
    const uint64_t idle_end = last_load_us_ + model_.load_idle_us;
    const uint64_t now = clock_.PeekUs();
    timer_.StartFrom(now < idle_end ? now : idle_end, page_write_us_);
  }
  array_.OperationStarted(timer_.started());
}

void ParallelRomDevice::UseFileStore(std::unique_ptr<RomFileStore> store) {
  store_ = std::move(store);
  array_.SetObserver(store_ ? this : nullptr);
}

// The file holds the window's view, as the `rom` file always does.
void ParallelRomDevice::CellWillChange(uint32_t address, uint8_t value) {
  // A file that cannot take the part's contents leaves persistence to the
  // end of each call, as without a store.
  if (!store_->started() && !store_->Start(Contents())) return UseFileStore(nullptr);
  store_->Put(wiring_.WindowOffset(address), wiring_.ToWindow(value));
}

std::vector<uint8_t> ParallelRomDevice::Contents() const {
  FlashArray settled = array_;
  settled.SetObserver(nullptr);
  if (loading_ && loaded_count_ > 0) ApplyLoad(settled);
  std::vector<uint8_t> contents(model_.size);
  for (uint32_t offset = 0; offset < model_.size; ++offset) {
    contents[offset] = wiring_.ToWindow(settled.Read(wiring_.PartAddress(offset)));
  }
  return contents;
}

void ParallelRomDevice::LoadContents(const std::vector<uint8_t>& window_view) {
  for (uint32_t offset = 0; offset < window_view.size() && offset < model_.size; ++offset) {
    array_.Load(wiring_.PartAddress(offset), wiring_.ToPart(window_view[offset]));
  }
}

}  // namespace vrx::sim
