#include "sim/flash/flash_array.h"

#include <algorithm>

namespace vrx::sim {

FlashArray::FlashArray(uint32_t size, const ChipFaults& faults, uint32_t bitflip_address,
                       uint32_t disturb_address)
    : cells_(size, 0xFF),
      no_erase_(faults.no_erase),
      bitflip_(faults.bitflip),
      bitflip_address_(bitflip_address),
      bitflips_left_(faults.bitflip_count),
      disturb_op_(faults.disturb_op),
      disturb_address_(disturb_address) {}

// A damaged cell reads back bit 0 opposite to what was asked for, so that
// programming it again never repairs it; with a count, only that many
// programs of it are damaged (a weak cell that takes its value in the end).
uint8_t FlashArray::Damage(uint32_t address, uint8_t requested, uint8_t stored) {
  if (!bitflip_ || address != bitflip_address_) return stored;
  if (bitflips_left_ != 0 && --bitflips_left_ == 0) bitflip_ = false;
  return static_cast<uint8_t>((stored & 0xFE) | (~requested & 0x01));
}

void FlashArray::Program(uint32_t address, uint8_t data) {
  Set(address, Damage(address, data, cells_[address] & data));
}

void FlashArray::Replace(uint32_t address, uint8_t data) {
  // Without a working erase the internal erase step leaves the old bits.
  const uint8_t stored = no_erase_ ? (cells_[address] & data) : data;
  Set(address, Damage(address, data, stored));
}

// A program disturb: the chosen operation also drains a cell it was not
// given, wherever that cell lies, so a byte the host wrote and verified
// earlier can change behind it.
void FlashArray::OperationStarted(uint64_t number) {
  if (disturb_op_ != 0 && number == disturb_op_)
    Set(disturb_address_, cells_[disturb_address_] & 0xFE);
}

void FlashArray::EraseCell(uint32_t address) {
  if (!no_erase_) Set(address, 0xFF);
}

void FlashArray::EraseAll() {
  if (no_erase_) return;
  if (!observer_) {
    std::fill(cells_.begin(), cells_.end(), 0xFF);
    return;
  }
  for (uint32_t address = 0; address < size(); ++address) Set(address, 0xFF);
}

}  // namespace vrx::sim
