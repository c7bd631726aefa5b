// The simulated adapter seen from the bus: its configuration header, the
// register aperture (with the PLL and indirect index/data pairs, the straps
// and the serial ROM controller routed to the ROM device), the I/O block
// that aliases the same registers, and the physical address space on which
// the expansion ROM and the register BAR decode. Access drivers reach it
// through this class only; every access costs bus time on the clock.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "seams/seams.h"
#include "sim/board_file.h"
#include "sim/pci_config_space.h"
#include "sim/rom_device.h"
#include "sim/sim_clock.h"

namespace vrx::sim {

// Size of the configuration snapshot that both access drivers answer with.
inline constexpr uint32_t kSnapshotSize = 96;

class Adapter : public std::enable_shared_from_this<Adapter> {
 public:
  // `base` drives a real clock; it may be null for a virtual one.
  Adapter(const BoardConfig& board, Platform* base);
  ~Adapter();

  // The part behind the ROM window (none attached: the window reads 0xFF).
  void AttachRom(std::unique_ptr<RomDevice> rom);
  RomDevice* rom() { return rom_.get(); }
  SimClock& clock() { return clock_; }

  // Configuration space; `reg` must leave room for the access.
  uint32_t ConfigRead(unsigned bits, uint32_t reg);
  void ConfigWrite(unsigned bits, uint32_t reg, uint32_t value);

  // Register aperture by offset (0..0xFFFF); `bits` is 8, 16 or 32.
  uint32_t RegisterRead(unsigned bits, uint32_t offset) {
    const unsigned shift = (offset & 3) * 8;
    if (shift + bits > 32) return StraddlingRead(bits, offset);
    clock_.ChargeAccess();
    const uint32_t mask = bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
    return (ReadDword(offset & ~3u) >> shift) & mask;
  }
  void RegisterWrite(unsigned bits, uint32_t offset, uint32_t value);

  // The physical bus: the expansion ROM where and while it decodes, the
  // register BAR while memory space is on; everything else floats high.
  uint32_t BusRead(unsigned bits, uint32_t address);
  void BusWrite(unsigned bits, uint32_t address, uint32_t value);
  // Runs of byte reads with one address decode for the run and the same
  // bus time per byte as BusRead(8, ...) one by one.
  void BusReadBlock(uint32_t address, uint8_t* out, uint32_t length);
  uint32_t BusCountEqual(uint32_t address, const uint8_t* data, uint32_t length);

  // A run of byte stores through `window`, each followed by a driver
  // request `code` reading the 32-bit settle register at `settle_offset`,
  // made in one go with the bus time, request counts and settle reads of
  // the stores and requests one by one. False, with nothing done, unless
  // `window` is this adapter's, the run lies inside it, the request is a
  // plain read of the settle register and no request of the run would be
  // refused.
  bool StoreRun(MemoryWindow& window, uint32_t offset, const uint8_t* bytes, uint32_t length,
                uint32_t code, uint32_t settle_offset);

  // Port I/O: the I/O block at the I/O BAR, aliasing registers 0..0xFFF.
  PortIo& ports();

  // Process address space of the access drivers: a mapping of physical
  // memory, reused when the same range is asked for again. 0 on failure.
  uint32_t MapPhysical(uint32_t physical, uint32_t length);
  // A window at a process address inside a mapping; null when unmapped.
  std::unique_ptr<MemoryWindow> WindowAt(uint64_t address, uint32_t length);

  // The 96-byte configuration snapshot in the drivers' layout.
  void FillSnapshot(uint8_t* out);

  // Counts one driver request; false once the board's fault limit is passed
  // and for the occurrences of a code the board refuses one by one.
  bool AdmitRequest(uint32_t code);
  // True when the next `count` requests, all of `code`, would be admitted.
  bool AdmitsRun(uint32_t code, uint32_t count) const;

  // Inspection for tests: no side effects, no bus time.
  uint32_t PeekRegister(uint32_t offset) const;
  uint32_t PeekPll(uint32_t index) const { return pll_[index & 0x3F]; }
  uint32_t PeekIndirect(uint32_t index) const;
  const PciConfigSpace& config() const { return config_; }
  uint64_t settle_reads() const { return settle_reads_; }
  uint64_t requests() const { return requests_; }
  // Requests refused by `fault driver-fail-after`.
  uint64_t refused_requests() const {
    return fail_after_ && requests_ > *fail_after_ ? requests_ - *fail_after_ : 0;
  }

 private:
  class Ports;
  struct Mapping {
    uint32_t process;
    uint32_t physical;
    uint32_t length;
  };

  uint32_t ReadDword(uint32_t offset);
  uint32_t StraddlingRead(unsigned bits, uint32_t offset);
  void WriteLanes(uint32_t offset, uint32_t value, uint32_t lanes);
  uint32_t StrapMask(uint32_t offset) const;
  // Counts `count` admitted requests of `code`.
  void CountAdmitted(uint32_t code, uint32_t count);
  uint8_t RomCycleRead(uint32_t offset);
  void RomCycleWrite(uint32_t address, uint8_t value);
  bool RomWritesPass() const;
  // True with the window offset when the whole run is ROM cycles.
  bool RomRun(uint32_t address, uint32_t length, uint32_t& offset) const;
  uint32_t& Register(uint32_t offset) { return registers_[(offset & 0xFFFF) >> 2]; }

  SimClock clock_;
  PciConfigSpace config_;
  std::unique_ptr<RomDevice> rom_;
  std::unique_ptr<Ports> ports_;
  static constexpr uint32_t kRegisterDwords = 0x10000 / 4;
  std::vector<uint32_t> registers_ = std::vector<uint32_t>(kRegisterDwords);  // by dword index
  uint32_t pll_[64]{};
  uint32_t indirect_[256]{};
  std::vector<Mapping> mappings_;
  uint32_t next_process_address_ = 0x40000000;
  uint64_t settle_reads_ = 0;
  uint64_t requests_ = 0;
  std::optional<uint32_t> fail_after_;
  // The codes the board refuses some occurrences of, with the requests of
  // that code seen so far; no other code needs counting.
  struct WatchedCode {
    uint32_t code;
    uint32_t seen = 0;
    std::vector<uint32_t> refused;  // occurrences, counting from 1
  };
  std::vector<WatchedCode> watched_codes_;
  std::optional<std::pair<uint32_t, uint32_t>> write_gate_;
};

}  // namespace vrx::sim
