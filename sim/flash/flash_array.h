// The cells of a flash part, with the faults a board can inject into them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "sim/rom_device.h"

namespace vrx::sim {

// Told of every cell a program or erase is about to change.
class CellObserver {
 public:
  virtual ~CellObserver() = default;
  virtual void CellWillChange(uint32_t address, uint8_t value) = 0;
};

class FlashArray {
 public:
  // `bitflip_address` and `disturb_address` are the part addresses the
  // bitflip and disturb faults damage.
  FlashArray(uint32_t size, const ChipFaults& faults, uint32_t bitflip_address,
             uint32_t disturb_address);

  uint32_t size() const { return static_cast<uint32_t>(cells_.size()); }
  uint8_t Read(uint32_t address) const { return cells_[address]; }
  const uint8_t* cells() const { return cells_.data(); }
  void Load(uint32_t address, uint8_t value) { cells_[address] = value; }
  // The first `length` cells (at most the part's size) as `bytes` give them.
  void Load(const uint8_t* bytes, uint32_t length) {
    if (length > 0) std::memcpy(cells_.data(), bytes, std::min<std::size_t>(length, cells_.size()));
  }

  // Programming can only clear bits: the cell becomes old AND data.
  void Program(uint32_t address, uint8_t data);
  // A write that erases the cell internally first: the cell becomes data.
  void Replace(uint32_t address, uint8_t data);
  void EraseCell(uint32_t address);
  void EraseAll();
  // The part has started its program or erase number `number` (from 1).
  void OperationStarted(uint64_t number);
  // Null: nobody is told.
  void SetObserver(CellObserver* observer) { observer_ = observer; }

 private:
  uint8_t Damage(uint32_t address, uint8_t requested, uint8_t stored);
  void Set(uint32_t address, uint8_t value) {
    if (observer_ && cells_[address] != value) observer_->CellWillChange(address, value);
    cells_[address] = value;
  }

  std::vector<uint8_t> cells_;
  bool no_erase_;
  bool bitflip_;
  uint32_t bitflip_address_;
  uint32_t bitflips_left_;  // 0: every program of the cell is damaged
  uint32_t disturb_op_;     // 0: no disturb
  uint32_t disturb_address_;
  CellObserver* observer_ = nullptr;
};

}  // namespace vrx::sim
