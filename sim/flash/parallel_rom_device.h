// A parallel JEDEC part in the ROM window, behind its wiring. The command
// decoder sees the part's own address and data pins, so command cycles count
// only when they arrive at the pins as 0x5555/0x2AAA with the right bytes.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <vector>

#include "sim/flash/busy_timer.h"
#include "sim/flash/flash_array.h"
#include "sim/flash/parallel_parts.h"
#include "sim/flash/rom_file_store.h"
#include "sim/flash/wiring.h"
#include "sim/rom_device.h"

namespace vrx::sim {

class ParallelRomDevice final : public RomDevice, private CellObserver {
 public:
  ParallelRomDevice(const ParallelPartModel& model, const RomDeviceOptions& options,
                    SimClock& clock);

  uint8_t WindowRead(uint32_t offset) override {
    return wiring_.ToWindow(ReadPart(wiring_.PartAddress(offset & kWindowMask)));
  }
  void WindowWrite(uint32_t offset, uint8_t value) override {
    WritePart(wiring_.PartAddress(offset & kWindowMask), wiring_.ToPart(value));
  }
  void UseFileStore(std::unique_ptr<RomFileStore> store) override;
  bool has_file_store() const override { return store_ != nullptr; }
  bool is_serial() const override { return false; }
  // As seen through the window, so that an image file reads back as itself
  // on either wiring.
  std::vector<uint8_t> Contents() const override;
  void LoadContents(const std::vector<uint8_t>& window_view);

 private:
  static constexpr uint32_t kWindowMask = 0x1FFFF;
  static constexpr uint32_t kMaxPage = 256;

  enum class Cycle { kReady, kUnlock1, kUnlock2, kErase1, kErase2, kErase3, kProgramByte };

  void CellWillChange(uint32_t address, uint8_t value) override;
  uint8_t ReadPart(uint32_t address);
  void WritePart(uint32_t address, uint8_t data);
  void Decode(uint32_t address, uint8_t data);
  void Command(uint8_t command);
  void PlainWrite(uint32_t address, uint8_t data);
  void ProgramByte(uint32_t address, uint8_t data);
  void ChipErase();
  uint8_t BusyStatus();

  void OpenLoad();
  bool LoadExpired();
  bool TakeByLoad(uint32_t address, uint8_t data);
  void CommitLoad();
  void ApplyLoad(FlashArray& array) const;

  const ParallelPartModel& model_;
  SimClock& clock_;
  Wiring wiring_;
  FlashArray array_;
  std::unique_ptr<RomFileStore> store_;
  BusyTimer timer_;
  bool timed_;
  uint32_t byte_program_us_;
  uint64_t chip_erase_us_;
  uint32_t page_write_us_;
  bool ignore_protect_;
  bool protected_;  // software data protection

  Cycle cycle_ = Cycle::kReady;
  bool id_mode_ = false;
  bool toggle_ = false;
  uint8_t busy_data_ = 0xFF;  // the byte being written, whose complement DQ7 shows

  bool loading_ = false;
  uint32_t load_page_ = 0;
  uint32_t loaded_count_ = 0;
  uint64_t last_load_us_ = 0;
  std::bitset<kMaxPage> loaded_;
  std::array<uint8_t, kMaxPage> load_data_{};
};

}  // namespace vrx::sim
