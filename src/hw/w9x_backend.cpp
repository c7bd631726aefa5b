/*
 * Serves register, port and configuration accesses whose width is chosen at run time: 8, 16, and
 * any other value counts as 32 bits. Configuration reads, writes and the ROM lookup all pass
 * through PciConfigRequest, which opens its own channel, sends one request and lets the channel
 * close on return. Those calls report 0 for success and 2 for failure. Register and port reads
 * have no status, so a missing aperture or port interface looks like a value of 0.
 */
#include "hw/w9x_backend.h"

#include <algorithm>

#include "hw/nt_protocol.h"

namespace vrx {
namespace {

// Added to the 8-bit function code, this gives the code for the width, so the 8, 16 and 32-bit
// codes must be consecutive: 16 bits gives kFunctionRead8 + 1.
uint32_t WidthStep(unsigned bits) { return bits == 8 ? 0 : bits == 16 ? 1 : 2; }

}  // namespace

DeviceOpen W9xDeviceOpen() {
  DeviceOpen how;
  how.share_read_write = true;
  how.delete_on_close = true;
  return how;
}

bool W9xConfigRequest(WatchedDriver channel, uint32_t code, uint32_t reg, uint32_t value,
                      uint8_t* out, uint32_t out_size) {
  uint8_t in[proto::kW9xConfigInputSize]{};
  proto::Put32(in, reg);
  proto::Put32(in + 4, value);
  // The count is not examined. PciConfigRequest zeroes its buffer beforehand, so bytes that a
  // short answer leaves out read as 0.
  uint32_t returned = 0;
  return channel.Control(code, in, sizeof in, out, out_size, &returned);
}

W9xBackend::W9xBackend(Platform& platform, const ConfigSnapshot& snapshot,
                       std::string device_path, std::unique_ptr<MemoryWindow> registers,
                       RefusalLog& refusals)
    : platform_(platform),
      snapshot_(snapshot),
      device_path_(std::move(device_path)),
      registers_(std::move(registers)),
      refusals_(refusals) {}

std::unique_ptr<DriverChannel> W9xBackend::Open() {
  uint32_t error = 0;
  return platform_.OpenDevice(device_path_, W9xDeviceOpen(), error);
}

uint16_t W9xBackend::Port(uint32_t offset) const {
  // The base is read from the snapshot at each access, and the sum is cut to 16 bits: base 0xD000
  // and offset 0x10 give port 0xD010.
  return static_cast<uint16_t>(snapshot_.io_base + offset);
}

uint32_t W9xBackend::ReadRegister(unsigned bits, uint32_t offset) {
  if (!registers_) return 0;
  if (bits == 8) return registers_->Read8(offset);
  if (bits == 16) return registers_->Read16(offset);
  return registers_->Read32(offset);
}

void W9xBackend::WriteRegister(unsigned bits, uint32_t offset, uint32_t value) {
  if (!registers_) return;
  if (bits == 8)
    registers_->Write8(offset, static_cast<uint8_t>(value));
  else if (bits == 16)
    registers_->Write16(offset, static_cast<uint16_t>(value));
  else
    registers_->Write32(offset, value);
}

uint32_t W9xBackend::ReadIo(unsigned bits, uint32_t offset) {
  PortIo* ports = platform_.Ports();
  if (!ports) return 0;
  if (bits == 8) return ports->In8(Port(offset));
  if (bits == 16) return ports->In16(Port(offset));
  return ports->In32(Port(offset));
}

void W9xBackend::WriteIo(unsigned bits, uint32_t offset, uint32_t value) {
  PortIo* ports = platform_.Ports();
  if (!ports) return;
  if (bits == 8)
    ports->Out8(Port(offset), static_cast<uint8_t>(value));
  else if (bits == 16)
    ports->Out16(Port(offset), static_cast<uint16_t>(value));
  else
    ports->Out32(Port(offset), value);
}

int16_t W9xBackend::ReadPciConfig(unsigned bits, uint32_t reg, uint32_t& out) {
  uint8_t answer[proto::kW9xConfigOutputSize]{};
  // On failure `out` keeps the value the caller gave it.
  if (PciConfigRequest(proto::kFunctionRead8 + WidthStep(bits), reg, 0, answer, sizeof answer))
    return 2;
  out = proto::Narrow(bits, proto::Get32(answer));
  return 0;
}

int16_t W9xBackend::WritePciConfig(unsigned bits, uint32_t reg, uint32_t value) {
  return PciConfigRequest(proto::kFunctionWrite8 + WidthStep(bits), reg, value, nullptr, 0);
}

int16_t W9xBackend::PciConfigRequest(uint32_t function, uint32_t reg, uint32_t value,
                                     uint8_t* out, uint32_t out_size) {
  std::unique_ptr<DriverChannel> channel = Open();
  if (!channel) {
    // With no channel there is no request for WatchedDriver to observe, so the failed open is
    // noted here.
    refusals_.NoteUnreachable(function);
    return 2;
  }
  const uint32_t answer_size =
      function == proto::kFunctionSnapshot ? proto::kSnapshotSize : proto::kW9xConfigOutputSize;
  uint8_t answer[proto::kSnapshotSize]{};
  if (!W9xConfigRequest(WatchedDriver(*channel, refusals_), function, reg, value, answer, answer_size)) return 2;
  // The caller gets at most what it has room for, and nothing at all after a refusal. Writes pass
  // null and drop the answer.
  if (out) std::copy_n(answer, std::min(out_size, answer_size), out);
  return 0;
}

std::unique_ptr<MemoryWindow> W9xBackend::MapRom(uint32_t, uint32_t& address) {
  // The VxD keeps the ROM mapped itself and reports where in the snapshot.
  uint8_t snapshot[proto::kSnapshotSize]{};
  if (PciConfigRequest(proto::kFunctionSnapshot, 0, 0, snapshot, sizeof snapshot)) return nullptr;
  // The channel used for the snapshot is already closed, so mapping needs a second one. The window
  // may outlive it, which allows it to be returned while the channel closes.
  std::unique_ptr<DriverChannel> channel = Open();
  if (!channel) {
    refusals_.NoteUnreachable(proto::kFunctionSnapshot);
    return nullptr;
  }
  // The caller receives the address unmasked; the mask applies only to the mapping below. The
  // address is set even if that mapping yields null.
  address = proto::Get32(snapshot + proto::kSnapRomWindowAt);
  return channel->Memory(address & proto::kRomWindowMask, proto::kRomMapLength);
}

}  // namespace vrx
