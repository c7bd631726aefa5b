// The adapter's serial ROM controller with a serial part behind it.
//
// Register 0x1C0 selects what the next window access does; 0x1C4 bits 16..23
// hold the opcode. A transfer to the part starts on a store to the window,
// so the opcode is taken from 0x1C4 as it is at that store, whichever order
// the two registers were written in. Status reads need no store: while the
// status command is selected, a read of window byte 0 shifts the opcode out
// and the answering byte in.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "sim/flash/rom_file_store.h"
#include "sim/flash/serial_part.h"
#include "sim/rom_device.h"

namespace vrx::sim {

class SerialRomDevice final : public RomDevice, private CellObserver {
 public:
  SerialRomDevice(const SerialPartModel& model, const RomDeviceOptions& options, SimClock& clock);

  static constexpr uint32_t kControlRegister = 0x1C0;
  static constexpr uint32_t kOpcodeRegister = 0x1C4;
  static constexpr uint32_t kBusyBits = 0x1100;
  // Shifting a transfer out: the serial clock moves 4 bytes a microsecond
  // (33 MHz), and the controller needs 2 us to close a transfer.
  static constexpr uint64_t kTransferSetupUs = 2;
  static constexpr uint64_t kBytesPerUs = 4;
  // Opcode and three address bytes ahead of a page's data.
  static constexpr uint32_t kPageHeaderBytes = 4;

  uint8_t WindowRead(uint32_t offset) override;
  void WindowWrite(uint32_t offset, uint8_t value) override;
  bool WriteRun(uint32_t offset, const uint8_t* bytes, uint32_t length, uint32_t accesses_before,
                uint32_t accesses_after) override;
  bool ReadRun(uint32_t offset, uint8_t* out, uint32_t length) override;
  bool CompareRun(uint32_t offset, const uint8_t* data, uint32_t length,
                  uint32_t& matched) override;
  uint32_t ReadControllerRegister(uint32_t offset) override;
  void WriteControllerRegister(uint32_t offset, uint32_t value) override;
  void SetSerialCommandsEnabled(bool enabled) override { commands_enabled_ = enabled; }

  void UseFileStore(std::unique_ptr<RomFileStore> store) override;
  bool has_file_store() const override { return store_ != nullptr; }
  bool is_serial() const override { return true; }
  std::vector<uint8_t> Contents() const override;

  SerialPart& part() { return part_; }

 private:
  enum class Mode { kIdle, kOpcode, kWriteDisable, kStatus, kPageData };

  static Mode Decode(uint32_t control);
  // An idle part read as an array over the whole run (no status byte in it).
  bool PlainRun(uint32_t offset) const;
  uint8_t Opcode() const { return static_cast<uint8_t>(opcode_register_ >> 16); }
  // A transfer whose last byte leaves the shifter at `shifted_q` (in
  // quarters of a microsecond); returns when the part has it all.
  uint64_t FinishTransfer(uint64_t shifted_q);
  uint64_t NowQuarters() const { return clock_.PeekUs() * kBytesPerUs; }
  bool ControllerBusy();
  void CollectPageByte(uint32_t offset, uint8_t value);
  void CollectPageRun(uint32_t offset, const uint8_t* bytes, uint32_t length, uint32_t before,
                      uint32_t after);
  void CompletePage();
  void CellWillChange(uint32_t address, uint8_t value) override;

  SerialPart part_;
  std::unique_ptr<RomFileStore> store_;
  SimClock& clock_;
  bool timed_;
  bool stuck_fault_;
  uint32_t stuck_after_;
  uint64_t hold_transfer_;
  uint64_t hold_us_;
  bool stuck_ = false;
  bool held_ = false;  // the last transfer was the held one
  uint64_t transfers_ = 0;
  uint64_t transfer_end_us_ = 0;

  bool commands_enabled_ = false;
  uint32_t control_ = 0;
  uint32_t opcode_register_ = 0;
  Mode mode_ = Mode::kIdle;
  uint32_t page_length_ = 0;
  uint32_t page_start_ = 0;
  uint32_t collected_ = 0;
  uint64_t page_shifted_q_ = 0;  // when the page's bytes so far have left the shifter
  bool page_dropped_ = false;
  std::array<uint8_t, 256> page_{};
};

}  // namespace vrx::sim
