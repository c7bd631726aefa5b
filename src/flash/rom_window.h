// The ROM window: opening the expansion ROM, the board's ROM type, the ASIC
// entry, and identification of parallel parts.
#pragma once

#include <cstdint>
#include <string>

#include "config/config_tables.h"
#include "core/context.h"
#include "core/result.h"

namespace vrx {

// The failure text when no AsicEntry matches the adapter and its interface.
inline constexpr const char* kNoAsicEntryText =
    "No ASIC entry in \"VRXVBIOS.CFG\" matches this adapter.";

// What detect and save say of a part that answers but holds nothing.
std::string BlankRomText(const char* part_name);

// True when `window` (which may be null) starts with the ROM signature.
bool StartsWithSignature(MemoryWindow* window);

// Name of a ROM-type strap code ("No ROM", "Parallel", "ST M25P10", ...).
const char* FlashTypeName(uint8_t rom_type);
// Reads ctx.rom_type from register 0xE4 and sets ctx.is_parallel.
uint8_t ReadRomType(Context& ctx);
uint32_t SerialFlashSize(uint8_t rom_type);

// Computes rom_type and is_parallel, then the index of the first matching
// AsicEntry; equal to the entry count when none matches.
int MatchAsicEntry(Context& ctx);

// kOpenRomAccess opens the ROM window (another non-zero mode opens it
// without the presence check), kCloseRomAccess closes it; closing always
// succeeds.
Result SetupRomAccess(Context& ctx, int entry, MemoryWindow** out_window, int mode);
void ApplyWriteEnable(Context& ctx, int entry);
void ApplyWriteDisable(Context& ctx, int entry);

uint16_t ReadParallelRomId(Context& ctx, MemoryWindow& window);
// Reads the ID with straight wiring, then, when the configuration does not
// know it and the part did not answer the straight sequence, with swapped
// wiring; the line-swap tables are left as the ID was read. `part_size` is
// the known part's size, 0 for an unknown ID. Bytes of the window that the
// command writes changed and that could not be put back are added to
// ctx.rom_access.probe_changed (parallel_identify.cpp).
uint16_t IdentifyParallelPart(Context& ctx, MemoryWindow& window, uint32_t& part_size);
// The line an operation adds to its message (and the status 1 it then
// returns) when identification changed the ROM; empty when it did not.
std::string ProbeChangeText(const Context& ctx);
const char* FlashRomName(const Context& ctx, uint16_t id);  // null when unknown
uint32_t FlashRomSize(const Context& ctx, uint16_t id);
const FlashRomEntry* FindFlashRom(const Context& ctx, uint16_t id);

uint32_t CountEqualBytes(MemoryWindow& window, const uint8_t* image, uint32_t n);
int16_t WriteProtectTest(Context& ctx, MemoryWindow& window, uint32_t length);
// The same, keeping the bytes it saved before its writes in `saved` (room
// for kRomImageSize bytes), for a caller that must put them back.
int16_t WriteProtectTest(Context& ctx, MemoryWindow& window, uint32_t length, uint8_t* saved);
// The same on a part whose bytes `saved` already holds, read after the
// part's last write: the test reads nothing before its writes.
int16_t WriteProtectTestOnCopy(Context& ctx, MemoryWindow& window, uint32_t length,
                               const uint8_t* saved);

// Bit 7 of register 0x30: serial commands take effect only while it is set.
void SetSerialCommandBit(Context& ctx);
void ClearSerialCommandBit(Context& ctx);

}  // namespace vrx
