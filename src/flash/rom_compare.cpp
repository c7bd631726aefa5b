#include "flash/rom_compare.h"

#include "config/config_tables.h"
#include "flash/rom_window.h"
#include "hw/hw_access.h"

namespace vrx {

namespace {

bool OpenedRomHolds(Context& ctx, const uint8_t* bytes, uint32_t count) {
  // Without an adapter (the file commands) there is no ROM to open.
  if (!ctx.hw || !ctx.config) return false;
  const int entry = MatchAsicEntry(ctx);
  if (entry < 0 || entry >= ctx.config->asic_count) return false;
  MemoryWindow* window = nullptr;
  if (!SetupRomAccess(ctx, entry, &window, kOpenRomAccess).ok()) return false;
  const bool holds =
      window && !ctx.rom_access.blank_part && window->CountEqual(0, bytes, count) == count;
  SetupRomAccess(ctx, entry, nullptr, kCloseRomAccess);
  return holds;
}

}  // namespace

bool RomHolds(Context& ctx, const uint8_t* bytes, uint32_t count) {
  MemoryWindow* mapped = ctx.rom_memory.get();
  if (StartsWithSignature(mapped)) return mapped->CountEqual(0, bytes, count) == count;
  return OpenedRomHolds(ctx, bytes, count);
}

}  // namespace vrx
