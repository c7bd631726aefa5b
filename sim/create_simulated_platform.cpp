// Kept apart from SimPlatform so that tests can build a simulated platform
// around a device of their own without linking the flash part models.
#include "hw/recording_format.h"
#include "hw/taped_platform.h"
#include "platform/sim_hook.h"
#include "sim/adapter.h"
#include "sim/board_file.h"
#include "sim/flash/rom_file_store.h"
#include "sim/rom_device.h"
#include "sim/sim_platform.h"

namespace vrx {

std::unique_ptr<Platform> CreateSimulatedPlatform(Platform& base, const std::string& board_path,
                                                  std::string& error) {
  // A recording given in place of a board file is replayed.
  if (recording::IsRecordingFile(board_path)) return CreateReplayPlatform(base, board_path, error);
  sim::BoardConfig board;
  if (!sim::LoadBoardFile(board_path, base, board, error)) return nullptr;
  auto adapter = std::make_shared<sim::Adapter>(board, &base);

  sim::RomDeviceOptions options;
  options.model = board.flash;
  options.wiring_swapped = board.wiring_swapped;
  options.protect = board.protect;
  options.timing_datasheet = board.timing_datasheet;
  options.timing_max = board.timing_max;
  options.faults = board.faults;
  // The part takes the ROM file's bytes; nothing else reads them again.
  options.contents = std::move(board.rom_contents);
  board.rom_contents = {};
  std::string device_error;
  std::unique_ptr<sim::RomDevice> rom = sim::CreateRomDevice(options, adapter->clock(), device_error);
  if (!rom) {
    error = board_path + ":" + std::to_string(board.flash_line) + ": " + device_error;
    return nullptr;
  }
  if (board.persist && !board.rom_path.empty())
    rom->UseFileStore(sim::RomFileStore::Open(board.rom_path));
  adapter->AttachRom(std::move(rom));
  return std::make_unique<sim::SimPlatform>(base, std::move(board), std::move(adapter));
}

}  // namespace vrx
