// Context: every process-wide record of the system in one object. VRX_Diag
// keeps one per process; every internal function takes the Context it works
// on, so tests build a fresh one per case.
#pragma once

#include <cstdint>
#include <memory>

#include "core/adapter_info.h"
#include "core/changed_ranges.h"
#include "core/config_snapshot.h"
#include "core/init_table_set.h"
#include "core/line_swap.h"
#include "core/refusal_log.h"
#include "core/rom_image.h"
#include "seams/seams.h"
#include "vrxvbios/vrx_diag.h"

namespace vrx {

// The layers above this one that the Context owns objects of. It holds them
// by pointer, so that this floor includes none of them: the layer that
// defines each type also deletes it (hw/hw_access_delete.cpp,
// config/config_tables_delete.cpp). The records the Context holds by value
// live on this floor.
class HwAccess;
class Platform;
struct ConfigTables;

template <class T>
struct DeleteAbove {
  constexpr DeleteAbove() noexcept = default;
  // Takes over from a std::unique_ptr<T> made with std::make_unique.
  constexpr DeleteAbove(std::default_delete<T>) noexcept {}
  void operator()(T* object) const;
};
template <>
void DeleteAbove<HwAccess>::operator()(HwAccess* object) const;
template <>
void DeleteAbove<ConfigTables>::operator()(ConfigTables* object) const;

// Modes of SetupRomAccess: 0 closes the ROM window; any other opens it,
// and bit 0 also checks the ASIC entry's presence register first.
constexpr int kCloseRomAccess = 0;
constexpr int kOpenRomAccess = 1;

// The state of the ROM window opened by SetupRomAccess.
struct RomAccessState {
  int mode = kCloseRomAccess;  // the mode it was opened with; kCloseRomAccess when closed
  int entry = -1;            // index of the AsicEntry it was opened for
  uint32_t saved_rom_bar = 0;
  MemoryWindow* window = nullptr;  // the window handed to the caller
  // The window reads erased, but the part answered its probe: this names
  // it (null when the ROM holds data).
  const char* blank_part = nullptr;
  // Bytes of the window that identifying a parallel part changed during
  // this call and could not put back (the part stored its command writes
  // as data). Cleared at the start of every call, kept when access closes.
  ChangedRanges probe_changed;
};

// Values of Context::pll_edit_pass: what an image edit is applying to the
// PLL init block.
enum : int {
  kNoPllEdit = 0,         // between edits
  kPllRegisterEdit = 1,   // the request's register values
  kPllClockEdit = 2,      // the synthesised clock dividers
};

struct Context {
  explicit Context(Platform& p) : platform(&p) {}

  Platform* platform;

  // Operating-system family, decided at bring-up.
  bool is_9x = false;
  bool is_nt = false;

  // The NT access driver's device: opened once, kept for the process.
  std::unique_ptr<DriverChannel> nt_driver;
  // What the access driver refused during the current call.
  RefusalLog refusals;
  // The hardware layer for the current call (null before bring-up).
  std::unique_ptr<HwAccess, DeleteAbove<HwAccess>> hw;

  AdapterInfo adapter;
  ConfigSnapshot snapshot;
  // Mapping of the ROM at snapshot.rom_window with its low 8 bits cleared,
  // covering the whole 128 KiB part. Replaced when the ROM is relocated.
  std::unique_ptr<MemoryWindow> rom_memory;

  // Configuration tables of the current call.
  std::unique_ptr<ConfigTables, DeleteAbove<ConfigTables>> config;

  // ROM window and flash-part detection.
  uint8_t rom_type = 0;
  bool is_parallel = false;
  RomAccessState rom_access;
  LineSwap line_swap;

  // Image model and tables.
  BiosInfo bios_info;
  ImageOffsets image_offsets;
  InitTableSet init_tables;
  int pll_edit_pass = kNoPllEdit;  // which edit the PLL init block is given
  uint8_t pll_divider_bytes[7]{};

  // Host progress callback for the programming routines (may be null).
  VRX_ProgressCallback progress = nullptr;
  // The host's window handle for the current call: the owner of the one
  // message box the library can show (the ROM's window is rom_access.window).
  void* host_window = nullptr;
};

}  // namespace vrx
