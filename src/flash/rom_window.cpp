#include "flash/rom_window.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "config/config_tables.h"
#include "core/line_swap.h"
#include "core/text.h"
#include "flash/serial_controller.h"
#include "flash/serial_flash.h"
#include "flash/serial_part_table.h"
#include "hw/hw_access.h"
#include "platform/platform.h"

namespace vrx {
// A null window counts as having no signature, so ctx.rom_memory.get() can be passed unchecked.
bool StartsWithSignature(MemoryWindow* window) {
  return window && window->Read8(0) == 0x55 && window->Read8(1) == 0xAA;
}

namespace {

constexpr uint32_t kRomTypeRegister = 0xE4;
constexpr uint32_t kRomControlRegister = 0x30;  // memory-mapped, not configuration space
constexpr uint32_t kSerialCommandBit = 0x80;
constexpr uint32_t kSerialDecodeBit = 0x1000;

constexpr uint32_t kPciCommand = 0x04;
constexpr uint32_t kPciRomBase = 0x30;
constexpr uint32_t kPciRomBaseHigh = 0x32;
constexpr uint16_t kMemorySpaceBit = 0x0002;

// An entry whose rom_param1 holds this value skips the register test in OpenRomAccess.
constexpr uint32_t kNoRomCheck = 0xFFFF;

bool ValidEntry(const Context& ctx, int entry) {
  return ctx.config && entry >= 0 && entry < ctx.config->asic_count;
}

void RestoreRomBase(Context& ctx, uint32_t saved) {
  // The low half goes last because it carries the PCI ROM enable bit, bit 0, which then arrives
  // with the address already complete.
  ctx.hw->WritePciConfig16(kPciRomBaseHigh, saved >> 16);
  ctx.hw->WritePciConfig16(kPciRomBase, saved & 0xFFFF);
}

// Moves the expansion ROM next to the register aperture, where the system
// BIOS cannot have placed anything else, and maps it there afresh.
void RelocateRom(Context& ctx) {
  HwAccess& hw = *ctx.hw;
  hw.TakeSnapshot();
  // Clears the low 17 bits of the aperture base and flips bit 19: 0xE0000000 becomes 0xE0080000,
  // so 0xE008 is written here. The enable bit is set only after both halves are in place.
  hw.WritePciConfig16(kPciRomBaseHigh, ((ctx.snapshot.pci_bar2 & ~0x1FFFFu) ^ 0x80000u) >> 16);
  hw.WritePciConfig16(kPciRomBase, 0);
  hw.WritePciConfig8(kPciRomBase, 1);

  uint32_t rom_base = 0;
  if (ctx.is_9x) {
    hw.TakeSnapshot();  // the 9x driver reports the new window in its snapshot
    rom_base = ctx.snapshot.pci_rom_bar & ~0xFu;
  } else {
    hw.ReadPciConfig32(kPciRomBase, rom_base);
    rom_base &= ~0xFu;
  }
  uint32_t address = 0;
  std::unique_ptr<MemoryWindow> mapped = hw.MapRom(rom_base, address);
  ctx.snapshot.rom_window = mapped ? address : 0;
  // This replaces the previous window, so a raw pointer taken from ctx.rom_memory earlier must not
  // be used afterwards; OpenRomAccess fetches its own after this call. A failed mapping leaves it
  // null.
  ctx.rom_memory = std::move(mapped);
}

// The init_reg steps: each register is replaced by the step's value; its
// old contents are kept in the scratch column for the closing steps.
void ApplyInitSteps(Context& ctx, AsicEntry& e) {
  for (uint32_t i = 0; i < e.init_count && i < kMaxInitSteps; ++i) {
    const uint32_t reg = e.init_reg[0][i];
    e.init_reg[1][i] = 0;
    const uint32_t old = ctx.hw->ReadReg32(reg);
    e.init_reg[5][i] = old;
    ctx.hw->WriteReg32(reg, (old & e.init_reg[1][i]) | e.init_reg[2][i]);
  }
}

// Must follow ApplyInitSteps on the same entry, which fills row 5. Row 3 selects the old bits to
// keep and row 4 adds new ones: old 0x12345678 with mask 0xFFFF0000 and value 1 writes 0x12340001.
// A zero mask leaves the register as the init step set it.
void UndoInitSteps(Context& ctx, const AsicEntry& e) {
  for (uint32_t i = 0; i < e.init_count && i < kMaxInitSteps; ++i) {
    if (e.init_reg[3][i] == 0) continue;
    ctx.hw->WriteReg32(e.init_reg[0][i], (e.init_reg[5][i] & e.init_reg[3][i]) | e.init_reg[4][i]);
  }
}

// Row 1 is cleared before use, so nothing of the value read survives and row 2 alone is written.
void ApplyEndSteps(Context& ctx, AsicEntry& e) {
  for (uint32_t i = 0; i < e.end_count && i < kMaxEndSteps; ++i) {
    e.end_reg[1][i] = 0;
    const uint32_t old = ctx.hw->ReadReg32(e.end_reg[0][i]);
    ctx.hw->WriteReg32(e.end_reg[0][i], (old & e.end_reg[1][i]) | e.end_reg[2][i]);
  }
}

// Row 0 names the register and row 2 its new value; row 1 is the keep mask, cleared here. The
// count is also capped at kMaxWriteSteps, so an oversized one cannot index past the arrays.
void ApplyWriteSteps(Context& ctx, uint32_t (&steps)[3][kMaxWriteSteps], uint32_t count,
                     bool delay_after_each) {
  for (uint32_t i = 0; i < count && i < kMaxWriteSteps; ++i) {
    steps[1][i] = 0;
    const uint32_t old = ctx.hw->ReadReg32(steps[0][i]);
    ctx.hw->WriteReg32(steps[0][i], (old & steps[1][i]) | steps[2][i]);
    if (delay_after_each) ctx.hw->DelayMs(0);
  }
}

// A serial part answers a status read with a byte below 0xFF even when its
// array is erased; an unmapped window reads 0xFF whatever is asked.
const char* ProbeSerialPart(Context& ctx, MemoryWindow& window) {
  if (SerialPartFor(ctx.rom_type).programming == SerialProgramming::kNone) return nullptr;
  const uint8_t control = ctx.hw->ReadReg8(kRomControlRegister);
  SetSerialCommandBit(ctx);
  const SerialCommands commands = PartCommands(ctx);
  const uint8_t status = ReadStatus(ctx, window, commands);
  WriteTransferControl(ctx, kEndTransfer);
  RestoreOpcodeRegister(ctx, commands);
  ctx.hw->WriteReg8(kRomControlRegister, control);
  return status != 0xFF ? FlashTypeName(ctx.rom_type) : nullptr;
}

// A parallel part answers the product-ID read with an ID the configuration
// knows, on either wiring.
const char* ProbeParallelPart(Context& ctx, int entry, MemoryWindow& window) {
  // A full copy, because IdentifyParallelPart rebuilds the tables and may leave them swapped. The
  // probe must not alter the wiring the caller had chosen.
  const LineSwap wiring = ctx.line_swap;
  ApplyWriteEnable(ctx, entry);
  uint32_t part_size = 0;
  const uint16_t id = IdentifyParallelPart(ctx, window, part_size);
  ApplyWriteDisable(ctx, entry);
  ctx.line_swap = wiring;
  return part_size != 0 ? FlashRomName(ctx, id) : nullptr;
}

// An interrupted flash leaves the part erased, and an erased part reads
// 0xFF as an unmapped window does: the part is asked before the window is
// given up, so that a blank part can be programmed again. Null when
// nothing answers.
const char* ProbeBlankPart(Context& ctx, int entry, MemoryWindow& window) {
  return ctx.is_parallel ? ProbeParallelPart(ctx, entry, window) : ProbeSerialPart(ctx, window);
}

Result OpenRomAccess(Context& ctx, int entry, MemoryWindow** out_window, int mode) {
  HwAccess& hw = *ctx.hw;
  AsicEntry& e = ctx.config->asics[entry];
  const uint16_t command = ctx.snapshot.pci_command;
  ctx.rom_access.saved_rom_bar = ctx.snapshot.pci_rom_bar;

  hw.WritePciConfig16(kPciCommand, command | kMemorySpaceBit);
  hw.TakeSnapshot();

  if ((mode & kOpenRomAccess) && e.rom_param1 != kNoRomCheck) {
    if ((hw.ReadReg32(e.rom_param1) & e.rom_param2) != e.rom_param3) {
      hw.WritePciConfig16(kPciCommand, command);
      return Result::Failure("Flash not detected");
    }
  }

  ApplyInitSteps(ctx, e);
  hw.WritePciConfig8(kPciRomBase, 1);

  if (!StartsWithSignature(ctx.rom_memory.get())) RelocateRom(ctx);
  hw.DelayMs(1000);

  MemoryWindow* window = ctx.rom_memory.get();
  ctx.rom_access.blank_part = nullptr;
  if (window && window->Read8(0) == 0xFF) ctx.rom_access.blank_part = ProbeBlankPart(ctx, entry, *window);
  if (!window || (window->Read8(0) == 0xFF && !ctx.rom_access.blank_part)) {
    RestoreRomBase(ctx, ctx.rom_access.saved_rom_bar);
    return Result::Failure("Rom mapping error");
  }

  hw.TakeSnapshot();
  if (!ctx.is_parallel)
    hw.WriteReg32(kRomControlRegister, hw.ReadReg32(kRomControlRegister) & ~kSerialDecodeBit);
  hw.DelayMs(0);
  ctx.rom_access.mode = mode;
  ctx.rom_access.entry = entry;
  ctx.rom_access.window = window;
  if (out_window) *out_window = window;
  return Result::Success();
}

void CloseRomAccess(Context& ctx) {
  HwAccess& hw = *ctx.hw;
  if (ValidEntry(ctx, ctx.rom_access.entry)) {
    AsicEntry& e = ctx.config->asics[ctx.rom_access.entry];
    UndoInitSteps(ctx, e);
    ApplyEndSteps(ctx, e);
  }
  hw.DelayMs(0);
  hw.TakeSnapshot();
  RestoreRomBase(ctx, ctx.rom_access.saved_rom_bar);
  hw.TakeSnapshot();
  hw.DelayMs(0);
  ctx.rom_access.mode = kCloseRomAccess;
  ctx.rom_access.window = nullptr;
  ctx.rom_access.blank_part = nullptr;
}

}  // namespace

std::string BlankRomText(const char* part_name) {
  return Printf("The ROM is blank: the flash part (%s) answers, but it holds no BIOS image.",
                part_name);
}

const char* FlashTypeName(uint8_t rom_type) { return SerialPartFor(rom_type).name; }

uint8_t ReadRomType(Context& ctx) {
  ctx.rom_type = static_cast<uint8_t>((ctx.hw->ReadReg32(kRomTypeRegister) >> 20) & 0xF);
  ctx.is_parallel = SerialPartFor(ctx.rom_type).parallel;
  return ctx.rom_type;
}

uint32_t SerialFlashSize(uint8_t rom_type) { return SerialPartFor(rom_type).size; }

// Refreshes the ROM type as a side effect, since it decides which kind of entry fits. The first
// match wins, so the order of entries matters: device 0x1234 under mask 0xFF00 matches an entry
// for 0x1200. Without a match the result is asic_count, which ValidEntry rejects, as it does the 0
// returned without a configuration.
int MatchAsicEntry(Context& ctx) {
  ReadRomType(ctx);
  if (!ctx.config) return 0;
  const std::string_view wanted = ctx.is_parallel ? "asic" : "asic_sf";
  const int count = ctx.config->asic_count;
  for (int i = 0; i < count; ++i) {
    const AsicEntry& e = ctx.config->asics[i];
    if ((ctx.adapter.device_id & e.device_mask) == e.device_id &&
        EqualIgnoringCase(FieldText(e.kind), wanted))
      return i;
  }
  return count;
}

Result SetupRomAccess(Context& ctx, int entry, MemoryWindow** out_window, int mode) {
  if (mode == kCloseRomAccess) {
    if (ctx.rom_access.mode != kCloseRomAccess) CloseRomAccess(ctx);
    return Result::Success();
  }
  if (ctx.rom_access.mode != kCloseRomAccess) return Result::Failure("SetupAccess() fail");
  if (!ValidEntry(ctx, entry)) return Result::Failure(kNoAsicEntryText);
  return OpenRomAccess(ctx, entry, out_window, mode);
}

void ApplyWriteEnable(Context& ctx, int entry) {
  if (!ValidEntry(ctx, entry)) return;
  AsicEntry& e = ctx.config->asics[entry];
  ApplyWriteSteps(ctx, e.wr_en, e.wr_en_count, true);
}

void ApplyWriteDisable(Context& ctx, int entry) {
  if (!ValidEntry(ctx, entry)) return;
  AsicEntry& e = ctx.config->asics[entry];
  ApplyWriteSteps(ctx, e.wr_dis, e.wr_dis_count, false);
}

namespace {

// Callers pass logical values; the tables translate both. On a swapped board, 0x55 to 0x2AAA goes
// out as 0xA5 to 0x3554.
void WriteCommand(Context& ctx, MemoryWindow& window, uint32_t address, uint8_t value) {
  window.Write8(SwapAddress(ctx.line_swap, address), SwapDataOut(ctx.line_swap, value));
  (void)ctx.hw->ReadIo32(kSettleIoRegister);
}

uint8_t ReadData(Context& ctx, MemoryWindow& window, uint32_t address) {
  return SwapDataIn(ctx.line_swap, window.Read8(SwapAddress(ctx.line_swap, address)));
}

}  // namespace

// Returns the manufacturer in the low byte and the device in the high one: 0x12 and 0x34 give
// 0x3412. A part that does not decode the sequence supplies whatever the window reads there, so
// the result means something only once it is looked up.
uint16_t ReadParallelRomId(Context& ctx, MemoryWindow& window) {
  WriteCommand(ctx, window, 0x5555, 0xAA);
  WriteCommand(ctx, window, 0x2AAA, 0x55);
  ctx.hw->DelayMs(0);
  WriteCommand(ctx, window, 0x5555, 0x90);
  const uint8_t manufacturer = ReadData(ctx, window, 0);
  const uint8_t device = ReadData(ctx, window, 1);
  // The closing sequence ends ID mode, so that later reads return the array again.
  WriteCommand(ctx, window, 0x5555, 0xAA);
  WriteCommand(ctx, window, 0x2AAA, 0x55);
  WriteCommand(ctx, window, 0x5555, 0xF0);
  return static_cast<uint16_t>(manufacturer | device << 8);
}

// The result points into the configuration and is valid only as long as that is. With duplicate
// IDs the first entry is used.
const FlashRomEntry* FindFlashRom(const Context& ctx, uint16_t id) {
  if (!ctx.config) return nullptr;
  for (int i = 0; i < ctx.config->rom_count && i < kMaxFlashRomEntries; ++i)
    if (ctx.config->roms[i].rom_id == id) return &ctx.config->roms[i];
  return nullptr;
}

const char* FlashRomName(const Context& ctx, uint16_t id) {
  const FlashRomEntry* e = FindFlashRom(ctx, id);
  return e ? e->name : nullptr;
}

// Zero stands for an unknown ID, which IdentifyParallelPart takes as its cue to consider the
// swapped wiring.
uint32_t FlashRomSize(const Context& ctx, uint16_t id) {
  const FlashRomEntry* e = FindFlashRom(ctx, id);
  return e ? e->size : 0;
}

uint32_t CountEqualBytes(MemoryWindow& window, const uint8_t* image, uint32_t n) {
  return window.CountEqual(0, image, n);
}

int16_t WriteProtectTest(Context& ctx, MemoryWindow& window, uint32_t length) {
  std::unique_ptr<RomImage> copy = NewRomImage();
  if (!copy) return 0;  // nothing proves the part protected
  return WriteProtectTest(ctx, window, length, copy->bytes);
}

int16_t WriteProtectTest(Context& ctx, MemoryWindow& window, uint32_t length, uint8_t* saved) {
  // An erased part reports a length past its end; test what is really there.
  window.ReadBlock(0, saved, std::min({length, window.Size(), kRomImageSize}));
  return WriteProtectTestOnCopy(ctx, window, length, saved);
}

int16_t WriteProtectTestOnCopy(Context& ctx, MemoryWindow& window, uint32_t length,
                               const uint8_t* saved) {
  length = std::min({length, window.Size(), kRomImageSize});
  ctx.hw->DelayMs(0);
  for (uint32_t i = 0; i < length; i += 3) {
    window.Write8(i, static_cast<uint8_t>(~saved[i]));
    (void)ctx.platform->NowMs();
  }
  ctx.hw->DelayMs(1000);
  if (CountEqualBytes(window, saved, length) != length) return 0;
  ctx.hw->DelayMs(0);
  return CountEqualBytes(window, saved, length) == length ? 1 : 0;
}

// Changes only bit 7, so 0x11 becomes 0x91. Callers pair it with ClearSerialCommandBit or, as
// ProbeSerialPart does, write the saved register back.
void SetSerialCommandBit(Context& ctx) {
  ctx.hw->WriteReg8(kRomControlRegister, ctx.hw->ReadReg8(kRomControlRegister) | kSerialCommandBit);
}

void ClearSerialCommandBit(Context& ctx) {
  ctx.hw->WriteReg8(kRomControlRegister,
                    ctx.hw->ReadReg8(kRomControlRegister) & ~kSerialCommandBit & 0xFF);
}

}  // namespace vrx
