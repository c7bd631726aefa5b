/*
 * Simulates a graphics board at the level of single bus cycles: accesses to configuration space,
 * I/O ports and physical memory end up in a register file or in an attached ROM device, and a
 * clock is charged for them. Port and memory accesses that hit the register block meet in the same
 * register functions, which handle the index/data pairs, the ROM controller and the read-only
 * strap bits. Driver clients first map a physical range, then get a window on the process address
 * returned. Block reads, compares and store runs have shortcuts that must leave the same clock
 * charge and counters as the byte-by-byte path. Request counters shared by the single and run
 * paths decide when a driver request is refused.
 */
#include "sim/adapter.h"

#include <algorithm>
#include <cstring>

namespace vrx::sim {
namespace {

// An index/data pair: the low six bits of the index register choose the PLL entry that the data
// register reads or writes, and writes also need bit 0x80 set in the index.
constexpr uint32_t kPllIndex = 0x08;
constexpr uint32_t kPllData = 0x0C;
constexpr uint32_t kPllWriteEnable = 0x80;
constexpr uint32_t kPllIndexBits = 0x3F;
// A second index/data pair with 256 entries: the low eight bits select the entry and bit 0x100
// enables writes.
constexpr uint32_t kIndirectIndex = 0x1F8;
constexpr uint32_t kIndirectData = 0x1FC;
constexpr uint32_t kIndirectWriteEnable = 0x100;
constexpr uint32_t kRomTransferControl = 0x1C0;
constexpr uint32_t kRomOpcode = 0x1C4;
constexpr uint32_t kRomControl = 0x30;
constexpr uint32_t kSerialCommandsBit = 0x80;
constexpr uint32_t kSettle = 0x3C0;
constexpr uint32_t kRevisionStrap = 0xE0;
constexpr uint32_t kRomTypeStrap = 0xE4;
constexpr uint32_t kFastWrite = 0xF60;
// The read-only bits of the two strap registers.
constexpr uint32_t kRevisionStrapBits = 0x000F0000;
constexpr uint32_t kRomTypeStrapBits = 0x00F00000;

// A 32-bit shift of a 32-bit value is undefined in C++, so full width is handled apart. The mask
// doubles as the value of a read nobody answers, such as 0xFFFF for 16 bits.
uint32_t WidthMask(unsigned bits) { return bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1; }

void Put16(uint8_t* out, uint32_t at, uint32_t v) {
  out[at] = static_cast<uint8_t>(v);
  out[at + 1] = static_cast<uint8_t>(v >> 8);
}
// Stores little-endian whatever the host's byte order: 0x12345678 becomes 78 56 34 12.
void Put32(uint8_t* out, uint32_t at, uint32_t v) {
  Put16(out, at, v & 0xFFFF);
  Put16(out, at + 2, v >> 16);
}

// A driver's mapping of physical memory: every access is a bus cycle, so it
// shows the ROM only while the ROM decodes at this address.
class BusWindow : public MemoryWindow {
 public:
  BusWindow(std::shared_ptr<Adapter> adapter, uint32_t physical, uint32_t size)
      : adapter_(std::move(adapter)), physical_(physical), size_(size) {}

  uint32_t Size() const override { return size_; }
  uint8_t Read8(uint32_t o) override { return static_cast<uint8_t>(Read(8, o)); }
  uint16_t Read16(uint32_t o) override { return static_cast<uint16_t>(Read(16, o)); }
  uint32_t Read32(uint32_t o) override { return Read(32, o); }
  void ReadBlock(uint32_t o, uint8_t* out, uint32_t n) override {
    // A block that does not fit goes to the base class version, because the adapter's block path
    // does no check against the window's size.
    if (!Inside(8 * n, o)) return MemoryWindow::ReadBlock(o, out, n);
    adapter_->BusReadBlock(physical_ + o, out, n);
  }
  uint32_t CountEqual(uint32_t o, const uint8_t* data, uint32_t n) override {
    if (!Inside(8 * n, o)) return MemoryWindow::CountEqual(o, data, n);
    return adapter_->BusCountEqual(physical_ + o, data, n);
  }
  void Write8(uint32_t o, uint8_t v) override { Write(8, o, v); }
  void Write16(uint32_t o, uint16_t v) override { Write(16, o, v); }
  void Write32(uint32_t o, uint32_t v) override { Write(32, o, v); }

  const Adapter* adapter() const { return adapter_.get(); }
  uint32_t physical() const { return physical_; }
  // The end is computed in 64 bits so that a large offset cannot wrap back into range. In a window
  // of 0x100 bytes a 32-bit access at 0xFC ends at 0x100 and fits; one at 0xFD does not.
  bool Inside(uint64_t bits, uint32_t o) const {
    uint64_t end = static_cast<uint64_t>(o) + bits / 8;
    return end <= size_ && physical_ + end <= 0x100000000ull;
  }

 private:
  // An access outside the window does not reach the adapter, so it costs no time: reads give all
  // ones, writes are dropped.
  uint32_t Read(unsigned bits, uint32_t o) {
    return Inside(bits, o) ? adapter_->BusRead(bits, physical_ + o) : WidthMask(bits);
  }
  void Write(unsigned bits, uint32_t o, uint32_t v) {
    if (Inside(bits, o)) adapter_->BusWrite(bits, physical_ + o, v);
  }

  // Shared ownership keeps the adapter alive for as long as a window on it exists.
  std::shared_ptr<Adapter> adapter_;
  uint32_t physical_;
  uint32_t size_;
};

}  // namespace

// The I/O block decodes while I/O space is enabled; other ports float high.
class Adapter::Ports : public PortIo {
 public:
  explicit Ports(Adapter& adapter) : a_(adapter) {}
  uint8_t In8(uint16_t port) override { return static_cast<uint8_t>(In(8, port)); }
  uint16_t In16(uint16_t port) override { return static_cast<uint16_t>(In(16, port)); }
  uint32_t In32(uint16_t port) override { return In(32, port); }
  void Out8(uint16_t port, uint8_t value) override { Out(8, port, value); }
  void Out16(uint16_t port, uint16_t value) override { Out(16, port, value); }
  void Out32(uint16_t port, uint32_t value) override { Out(32, port, value); }

 private:
  // The whole access must lie in the block. The sum is done in int, so a port near 0xFFFF does not
  // wrap.
  bool Decodes(unsigned bits, uint16_t port) const {
    uint32_t base = a_.config_.io_base();
    return a_.config_.io_enabled() && port >= base && port + bits / 8 <= base + kIoBlockSize;
  }
  uint32_t In(unsigned bits, uint16_t port) {
    // A port nobody answers still takes a bus cycle, so the clock is charged here; a decoded
    // access is left to the register functions.
    if (!Decodes(bits, port)) {
      a_.clock_.ChargeAccess();
      return WidthMask(bits);
    }
    return a_.RegisterRead(bits, port - a_.config_.io_base());
  }
  void Out(unsigned bits, uint16_t port, uint32_t value) {
    if (!Decodes(bits, port)) {
      a_.clock_.ChargeAccess();
      return;
    }
    a_.RegisterWrite(bits, port - a_.config_.io_base(), value);
  }

  // A plain reference is enough because the adapter owns this object.
  Adapter& a_;
};

Adapter::Adapter(const BoardConfig& board, Platform* base)
    : clock_(base, board.clock_virtual),
      config_(board),
      ports_(std::make_unique<Ports>(*this)),
      fail_after_(board.driver_fail_after),
      write_gate_(board.write_gate) {
  // Groups the refusals by request code, with one running count per code. A code listed for
  // occurrences 2 and 5 becomes a single entry holding both numbers.
  for (const RefusedRequest& refused : board.refused_requests) {
    auto watched = std::find_if(watched_codes_.begin(), watched_codes_.end(),
                                [&](const WatchedCode& w) { return w.code == refused.code; });
    if (watched == watched_codes_.end())
      watched = watched_codes_.insert(watched_codes_.end(), WatchedCode{refused.code, 0, {}});
    watched->refused.push_back(refused.occurrence);
  }
  for (const auto& [offset, value] : board.regs) Register(offset) = value;
  // The board gives byte offsets, the table is indexed by dword: offset 0x0C sets entry 3, and
  // 0x100 wraps to entry 0.
  for (const auto& [offset, value] : board.plls) pll_[(offset >> 2) & kPllIndexBits] = value;
  // The strap fields are set after the board's register list, so they win over what it put in
  // those bits. They go in directly because WriteLanes would preserve the old strap bits. A nibble
  // of 0xA gives 0x000A0000.
  Register(kRevisionStrap) = (Register(kRevisionStrap) & ~0x000F0000u) |
                             static_cast<uint32_t>(board.rev_nibble) << 16;
  Register(kRomTypeStrap) = (Register(kRomTypeStrap) & ~0x00F00000u) |
                            static_cast<uint32_t>(board.rom_type) << 20;
  Register(kFastWrite) = (Register(kFastWrite) & ~0x10u) | (board.fast_write ? 0x10u : 0u);
}

Adapter::~Adapter() = default;

PortIo& Adapter::ports() { return *ports_; }

// Passing null detaches the ROM. Otherwise the new device is brought in line with the current
// registers, since it keeps its own serial-command setting and controller state.
void Adapter::AttachRom(std::unique_ptr<RomDevice> rom) {
  rom_ = std::move(rom);
  if (!rom_) return;
  rom_->SetSerialCommandsEnabled(PeekRegister(kRomControl) & kSerialCommandsBit);
  // The controller's registers power up as the board's `reg` lines say.
  for (uint32_t offset : {kRomTransferControl, kRomOpcode})
    if (PeekRegister(offset) != 0) rom_->WriteControllerRegister(offset, PeekRegister(offset));
}

uint32_t Adapter::ConfigRead(unsigned bits, uint32_t reg) {
  clock_.ChargeAccess();
  return config_.Read(bits, reg);
}

void Adapter::ConfigWrite(unsigned bits, uint32_t reg, uint32_t value) {
  clock_.ChargeAccess();
  config_.Write(bits, reg, value);
}

// An access across a dword boundary reaches the hardware as byte cycles.
uint32_t Adapter::StraddlingRead(unsigned bits, uint32_t offset) {
  uint32_t value = 0;
  for (unsigned i = 0; i < bits / 8; ++i) value |= RegisterRead(8, offset + i) << (8 * i);
  return value;
}

// Turns a narrow write into a dword plus a mask of the lanes it drives. A 16-bit write at offset 2
// is shifted by 16 with lanes 0xFFFF0000; at offset 3 it would need bit 40, so it is split into
// byte writes, each charged separately. A byte ends at bit 32 at most, so the recursion stops
// after one level.
void Adapter::RegisterWrite(unsigned bits, uint32_t offset, uint32_t value) {
  unsigned shift = (offset & 3) * 8;
  if (shift + bits > 32) {
    for (unsigned i = 0; i < bits / 8; ++i) RegisterWrite(8, offset + i, (value >> (8 * i)) & 0xFF);
    return;
  }
  clock_.ChargeAccess();
  WriteLanes(offset & ~3u, (value & WidthMask(bits)) << shift, WidthMask(bits) << shift);
}

// Takes a dword-aligned offset. Index registers are looked up with PeekRegister, so finding the
// selected entry adds no bus access.
uint32_t Adapter::ReadDword(uint32_t offset) {
  switch (offset) {
    case kPllData:
      return pll_[PeekRegister(kPllIndex) & kPllIndexBits];
    case kIndirectData:
      return PeekIndirect(PeekRegister(kIndirectIndex) & 0xFF);
    case kRomTransferControl:
    case kRomOpcode:
      return rom_ ? rom_->ReadControllerRegister(offset) : 0;
    case kSettle:
      // Counted and then read as an ordinary register. StoreRun relies on this count being the
      // read's sole side effect beyond time.
      ++settle_reads_;
      break;
    case kRomTypeStrap:
      // The strap block answers only while memory space is decoded.
      if (!config_.memory_enabled()) return 0;
      break;
  }
  return PeekRegister(offset);
}

void Adapter::WriteLanes(uint32_t offset, uint32_t value, uint32_t lanes) {
  // Lanes outside the mask keep their old bits: 0x11223344 written with 0x0000AB00 on lanes
  // 0x0000FF00 becomes 0x1122AB44.
  auto merge = [&](uint32_t old) { return (old & ~lanes) | (value & lanes); };
  switch (offset) {
    case kPllData: {
      uint32_t index = PeekRegister(kPllIndex);
      if (index & kPllWriteEnable) pll_[index & kPllIndexBits] = merge(pll_[index & kPllIndexBits]);
      return;
    }
    case kIndirectData: {
      uint32_t index = PeekRegister(kIndirectIndex);
      if (index & kIndirectWriteEnable) indirect_[index & 0xFF] = merge(indirect_[index & 0xFF]);
      return;
    }
    case kRomTransferControl:
    case kRomOpcode:
      if (rom_) {
        // A full dword replaces everything, so the controller is read first just for partial
        // writes.
        uint32_t full = lanes == 0xFFFFFFFFu ? value : merge(rom_->ReadControllerRegister(offset));
        rom_->WriteControllerRegister(offset, full);
      }
      return;
  }
  uint32_t& reg = Register(offset);
  uint32_t strap = StrapMask(offset);
  // Strap bits are put back from the old value, so software can write the register without
  // changing them.
  reg = (merge(reg) & ~strap) | (reg & strap);
  // Uses the merged value, so a byte write to another lane passes on the unchanged setting.
  if (offset == kRomControl && rom_) rom_->SetSerialCommandsEnabled(reg & kSerialCommandsBit);
}

// Offsets are reduced to 64 KB and to a dword, as in PeekRegister, so an alias such as 0x100E0
// finds the same strap bits.
uint32_t Adapter::StrapMask(uint32_t offset) const {
  switch (offset & 0xFFFC) {
    case kRevisionStrap: return kRevisionStrapBits;
    case kRomTypeStrap: return kRomTypeStrapBits;
    default: return 0;
  }
}

uint32_t Adapter::PeekRegister(uint32_t offset) const { return registers_[(offset & 0xFFFF) >> 2]; }

uint32_t Adapter::PeekIndirect(uint32_t index) const { return indirect_[index & 0xFF]; }

// Without a gate writes pass; with one, at least one bit of the mask must be set in the gate
// register.
bool Adapter::RomWritesPass() const {
  return !write_gate_ || (PeekRegister(write_gate_->first) & write_gate_->second) != 0;
}

uint8_t Adapter::RomCycleRead(uint32_t offset) {
  clock_.ChargeAccess();
  return rom_ ? rom_->WindowRead(offset) : 0xFF;
}

// Registers take precedence where the two ranges overlap. RomRun has to follow the same rule.
uint32_t Adapter::BusRead(unsigned bits, uint32_t address) {
  uint32_t reg_base = config_.register_base();
  if (config_.memory_enabled() && address >= reg_base &&
      address - reg_base + bits / 8 <= kRegisterSpaceSize)
    return RegisterRead(bits, address - reg_base);
  // The ROM is a byte-wide part: wider reads are a run of byte cycles.
  uint32_t value = 0;
  for (unsigned i = 0; i < bits / 8; ++i) {
    uint32_t a = address + i;
    uint8_t byte = 0xFF;
    // The unsigned subtraction checks both ends at once: an address below the base wraps to a huge
    // number and fails the comparison.
    if (config_.rom_decodes() && a - config_.rom_base() < kRomSize)
      byte = RomCycleRead(a - config_.rom_base());
    else
      clock_.ChargeAccess();
    value |= static_cast<uint32_t>(byte) << (8 * i);
  }
  return value;
}

void Adapter::BusWrite(unsigned bits, uint32_t address, uint32_t value) {
  uint32_t reg_base = config_.register_base();
  if (config_.memory_enabled() && address >= reg_base &&
      address - reg_base + bits / 8 <= kRegisterSpaceSize) {
    RegisterWrite(bits, address - reg_base, value);
    return;
  }
  // The ROM is a byte-wide part: wider writes are a run of byte cycles.
  for (unsigned i = 0; i < bits / 8; ++i)
    RomCycleWrite(address + i, static_cast<uint8_t>(value >> (8 * i)));
}

// A write that is not decoded or is stopped by the gate is lost silently but still costs its bus
// cycle.
void Adapter::RomCycleWrite(uint32_t address, uint8_t value) {
  clock_.ChargeAccess();
  if (config_.rom_decodes() && address - config_.rom_base() < kRomSize && rom_ && RomWritesPass())
    rom_->WindowWrite(address - config_.rom_base(), value);
}

// Tells whether a whole run would be ROM cycles if done byte by byte, and gives its offset in the
// ROM. Touching enabled register space by even one byte disqualifies it, because BusRead and
// BusWrite would send that byte to a register.
bool Adapter::RomRun(uint32_t address, uint32_t length, uint32_t& offset) const {
  if (!rom_ || !config_.rom_decodes() || length == 0) return false;
  const uint64_t start = address - config_.rom_base();
  if (address < config_.rom_base() || start + length > kRomSize) return false;
  const uint64_t reg_base = config_.register_base();
  const uint64_t end = static_cast<uint64_t>(address) + length;
  if (config_.memory_enabled() && address < reg_base + kRegisterSpaceSize && end > reg_base)
    return false;
  offset = static_cast<uint32_t>(start);
  return true;
}

void Adapter::BusReadBlock(uint32_t address, uint8_t* out, uint32_t length) {
  uint32_t offset;
  // The device may decline the run as well; then the loop below does the work and BusRead charges
  // for it.
  if (RomRun(address, length, offset) && rom_->ReadRun(offset, out, length)) {
    clock_.ChargeAccesses(length);
    return;
  }
  for (uint32_t i = 0; i < length; ++i) out[i] = static_cast<uint8_t>(BusRead(8, address + i));
}

// Returns how many leading bytes match. With the first difference at index 5 of 16 bytes the
// result is 5 and six accesses are charged.
uint32_t Adapter::BusCountEqual(uint32_t address, const uint8_t* data, uint32_t length) {
  uint32_t offset;
  uint32_t matched = 0;
  if (RomRun(address, length, offset) && rom_->CompareRun(offset, data, length, matched)) {
    // Byte by byte, the first differing byte is read too.
    clock_.ChargeAccesses(matched < length ? matched + 1 : length);
    return matched;
  }
  uint32_t n = 0;
  while (n < length && static_cast<uint8_t>(BusRead(8, address + n)) == data[n]) ++n;
  return n;
}

// Performs a run of byte stores, each followed by a driver request and a settle read, in one call.
// False comes back before anything has changed, so the caller can still take the steps singly;
// true means the whole run was carried out and counted.
bool Adapter::StoreRun(MemoryWindow& window, uint32_t offset, const uint8_t* bytes,
                       uint32_t length, uint32_t code, uint32_t settle_offset) {
  auto* bus = dynamic_cast<BusWindow*>(&window);
  if (!bus || bus->adapter() != this || !bus->Inside(8ull * length, offset)) return false;
  // Refusals must surface at the exact request they hit, so a run containing one is declined as a
  // whole. Another settle register is declined too, since its reads may do more than be counted.
  if (settle_offset != kSettle || !AdmitsRun(code, length)) return false;
  const uint32_t address = bus->physical() + offset;
  uint32_t rom_offset = 0;
  // Nothing in the run changes the decode or the write gate: a run that
  // starts as ROM cycles that pass stays one.
  const bool to_rom = RomRun(address, length, rom_offset) && RomWritesPass();
  // Each store is one bus access, then its request (one access) and the
  // request's register read (another).
  if (!to_rom || !rom_->WriteRun(rom_offset, bytes, length, 1, 2)) {
    // Fallback for register or undecoded targets and for a ROM that declines the run. The charge
    // per byte stays at three accesses: the store, the request and the register read.
    for (uint32_t i = 0; i < length; ++i) {
      if (to_rom) {
        clock_.ChargeAccess();
        rom_->WindowWrite(rom_offset + i, bytes[i]);
      } else {
        BusWrite(8, address + i, bytes[i]);
      }
      clock_.ChargeAccesses(2);
    }
  }
  CountAdmitted(code, length);
  settle_reads_ += length;
  return true;
}

// Hands out simulated process addresses; 0 means failure. A mapping with the same start and
// sufficient length is reused, so repeated requests do not use up address space.
uint32_t Adapter::MapPhysical(uint32_t physical, uint32_t length) {
  if (length == 0) return 0;
  for (const Mapping& m : mappings_)
    if (m.physical == physical && m.length >= length) return m.process;
  // Addresses advance in 64 KB steps: a length of 0x10001 takes 0x20000. The mapping itself
  // records the requested length, which WindowAt enforces.
  uint64_t span = (static_cast<uint64_t>(length) + 0xFFFF) & ~0xFFFFull;
  if (next_process_address_ + span > 0x100000000ull) return 0;
  mappings_.push_back({next_process_address_, physical, length});
  uint32_t process = next_process_address_;
  next_process_address_ = static_cast<uint32_t>(next_process_address_ + span);
  return process;
}

// Works only on an adapter owned by a shared_ptr, because the window needs shared ownership;
// otherwise the result is null, as it is for an unmapped address.
std::unique_ptr<MemoryWindow> Adapter::WindowAt(uint64_t address, uint32_t length) {
  std::shared_ptr<Adapter> self = weak_from_this().lock();
  if (!self || address > 0xFFFFFFFFull) return nullptr;
  for (const Mapping& m : mappings_) {
    if (address >= m.process && address - m.process < m.length) {
      // A mapping covers the length it was asked for and no more: a window
      // reaching past it would fault on a real system.
      if (address - m.process + length > m.length) return nullptr;
      uint32_t physical = static_cast<uint32_t>(m.physical + (address - m.process));
      return std::make_unique<BusWindow>(self, physical, length);
    }
  }
  return nullptr;
}

// Writes a fixed layout into a buffer of at least kSnapshotSize bytes. Gaps and the upper halves
// of 16-bit fields stay zero from the memset. The whole snapshot costs one access, since it reads
// config_ directly and not through ConfigRead.
void Adapter::FillSnapshot(uint8_t* out) {
  clock_.ChargeAccess();
  std::memset(out, 0, kSnapshotSize);
  Put16(out, 0, config_.Read(16, 0x00));
  Put16(out, 4, config_.Read(16, 0x02));
  Put16(out, 8, config_.Read(16, 0x04));
  Put16(out, 12, config_.Read(16, 0x06));
  // Eight configuration bytes are spread over dword slots: 0x08 lands at 16 and 0x0F at 44.
  for (uint32_t i = 0; i < 8; ++i) out[16 + 4 * i] = static_cast<uint8_t>(config_.Read(8, 0x08 + i));
  Put32(out, 48, config_.Read(32, 0x10));
  Put32(out, 52, config_.Read(32, 0x14));
  Put32(out, 56, config_.Read(32, 0x14) & ~0xFFu);
  Put32(out, 64, config_.Read(32, 0x18));
  Put32(out, 68, config_.Read(32, 0x1C));
  Put32(out, 76, config_.Read(32, 0x30));
  // Mapping the ROM is a side effect of the snapshot; later snapshots get the same process address
  // while the ROM base is unchanged.
  Put32(out, 80, MapPhysical(config_.rom_base(), kRomSize));
  out[84] = static_cast<uint8_t>(config_.Read(8, 0x3C));
}


// Counts the request even when it is refused. Occurrences start at 1, so a refusal at 2 lets the
// first request with that code through. With a limit of 3, requests one to three pass and the
// fourth and later ones fail.
bool Adapter::AdmitRequest(uint32_t code) {
  ++requests_;
  for (WatchedCode& watched : watched_codes_) {
    if (watched.code != code) continue;
    const uint32_t occurrence = ++watched.seen;
    for (uint32_t refused : watched.refused)
      if (refused == occurrence) return false;
  }
  return !fail_after_ || requests_ <= *fail_after_;
}

// Predicts whether the next count requests would all pass AdmitRequest, without counting them.
// With 4 seen and a run of 3, occurrences 5 to 7 are covered: a refusal at 7 rejects the run, one
// at 8 does not.
bool Adapter::AdmitsRun(uint32_t code, uint32_t count) const {
  if (fail_after_ && requests_ + count > *fail_after_) return false;
  for (const WatchedCode& watched : watched_codes_) {
    if (watched.code != code) continue;
    for (uint32_t refused : watched.refused)
      if (refused > watched.seen && refused <= watched.seen + count) return false;
  }
  return true;
}

// Brings the counters to where the same number of AdmitRequest calls would leave them. It checks
// nothing itself, so AdmitsRun must have accepted the run first.
void Adapter::CountAdmitted(uint32_t code, uint32_t count) {
  requests_ += count;
  for (WatchedCode& watched : watched_codes_)
    if (watched.code == code) watched.seen += count;
}

}  // namespace vrx::sim
