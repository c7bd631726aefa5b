/*
 * Turns register, I/O, configuration-space and ROM-mapping calls into control requests on
 * channel_, which logs whether the driver accepted them. Register and I/O accesses share Read and
 * Write, differing only in the output size they announce, and both build their request in the one
 * register_input_ buffer, so a request must be sent before the next is built. A refusal there
 * yields 0 or is dropped, and raises failed_; the configuration calls return a non-zero code
 * instead, and MapRom a null window.
 */
#include "hw/nt_backend.h"

#include <algorithm>
#include <cstring>

#include "hw/nt_protocol.h"

namespace vrx {
namespace {

uint32_t ReadCode(unsigned bits) {
  return bits == 8 ? proto::kReadReg8 : bits == 16 ? proto::kReadReg16 : proto::kReadReg32;
}

uint32_t WriteCode(unsigned bits) {
  return bits == 8 ? proto::kWriteReg8 : bits == 16 ? proto::kWriteReg16 : proto::kWriteReg32;
}

// 0 for byte, 1 for word, 2 for dword: the step between the function codes.
uint32_t WidthStep(unsigned bits) { return bits == 8 ? 0 : bits == 16 ? 1 : 2; }

}  // namespace

// The register input is zero past its first two words; those are all a
// request fills in, so the buffer is cleared once, not per request.
uint8_t* NtBackend::RegisterInput(uint32_t offset, uint32_t value) {
  proto::Put32(register_input_ + proto::kRegisterOffsetAt, offset);
  proto::Put32(register_input_ + proto::kRegisterValueAt, value);
  return register_input_;
}

// `out` starts zeroed and is decoded as a whole dword, so an 8-bit register read that announces
// one byte still decodes defined bytes. out_size must not exceed the 4 bytes of `out`.
uint32_t NtBackend::Read(unsigned bits, uint32_t offset, uint32_t out_size) {
  const uint8_t* in = RegisterInput(offset, 0);
  uint8_t out[4]{};
  uint32_t returned = 0;
  if (!channel_.Control(ReadCode(bits), in, proto::kRegisterInputSize, out, out_size, &returned)) {
    ++failed_;
    return 0;
  }
  return proto::Narrow(bits, proto::Get32(out));
}

void NtBackend::Write(unsigned bits, uint32_t offset, uint32_t value, uint32_t out_size) {
  const uint8_t* in = RegisterInput(offset, proto::Narrow(bits, value));
  uint8_t out[8]{};
  uint32_t returned = 0;
  if (!channel_.Control(WriteCode(bits), in, proto::kRegisterInputSize, out, out_size, &returned))
    ++failed_;
}

uint32_t NtBackend::ReadRegister(unsigned bits, uint32_t offset) {
  return Read(bits, offset, bits / 8);
}

void NtBackend::WriteRegister(unsigned bits, uint32_t offset, uint32_t value) {
  // bits / 4 is twice the access width: 2, 4 or 8 bytes, the last just filling the 8-byte buffer
  // in Write.
  Write(bits, offset, value, bits / 4);
}

uint32_t NtBackend::ReadIo(unsigned bits, uint32_t offset) {
  return Read(bits, offset, proto::kIoReadOutputSize);
}

void NtBackend::WriteIo(unsigned bits, uint32_t offset, uint32_t value) {
  Write(bits, offset, value, proto::kIoWriteOutputSize);
}

int16_t NtBackend::ReadPciConfig(unsigned bits, uint32_t reg, uint32_t& out) {
  uint8_t in[proto::kConfigReadSize]{};
  // A 16-bit read asks for 0xB104 + 4 + 1 = 0xB109. On refusal the caller's `out` keeps its old
  // value and failed_ is not raised.
  proto::Put32(in, proto::kPciFunctionBase + proto::kFunctionRead8 + WidthStep(bits));
  proto::Put32(in + 4, reg);
  // The driver answers in the buffer it was given, so the output starts as
  // a copy of the request.
  uint8_t answer[proto::kConfigReadSize];
  std::memcpy(answer, in, sizeof answer);
  uint32_t returned = 0;
  if (!channel_.Control(proto::kPciConfig, in, sizeof in, answer, sizeof answer, &returned))
    return 1;
  out = proto::Narrow(bits, proto::Get32(answer));
  return 0;
}

int16_t NtBackend::WritePciConfig(unsigned bits, uint32_t reg, uint32_t value) {
  uint8_t in[proto::kConfigWriteSize]{};
  proto::Put32(in, proto::kPciFunctionBase + proto::kFunctionWrite8 + WidthStep(bits));
  proto::Put32(in + 4, reg);
  proto::Put32(in + 8, value);
  uint8_t answer[proto::kConfigWriteSize];
  std::memcpy(answer, in, sizeof answer);
  uint32_t returned = 0;
  return channel_.Control(proto::kPciConfig, in, sizeof in, answer, sizeof answer, &returned)
             ? 0
             : 1;
}

int16_t NtBackend::PciConfigRequest(uint32_t function, uint32_t reg, uint32_t value,
                                    uint8_t* out, uint32_t out_size) {
  uint8_t in[proto::kConfigRequestSize]{};
  proto::Put32(in, proto::kPciFunctionBase + function);
  proto::Put32(in + 4, reg);
  proto::Put32(in + 8, value);
  uint8_t answer[proto::kConfigRequestMaxOutput]{};
  std::memcpy(answer, in, sizeof in);
  uint32_t returned = 0;
  // The full 96 bytes are offered whatever out_size is, so a snapshot fits; the caller is given at
  // most that many, and a null `out` discards the answer.
  if (!channel_.Control(proto::kPciConfig, in, sizeof in, answer, sizeof answer, &returned))
    return 2;
  if (out) std::memcpy(out, answer, std::min(out_size, proto::kConfigRequestMaxOutput));
  return 0;
}

// The driver may take the run whole; otherwise each store and its settle
// request goes out on its own.
void NtBackend::StoreSettled(MemoryWindow& window, uint32_t offset, const uint8_t* bytes,
                             uint32_t length, uint32_t settle_offset) {
  const uint8_t* in = RegisterInput(settle_offset, 0);
  // A run the driver declines is neither logged as a refusal nor counted in failed_.
  if (channel_.StoreRun(window, offset, bytes, length, ReadCode(32), in, proto::kRegisterInputSize,
                        proto::kIoReadOutputSize))
    return;
  Backend::StoreSettled(window, offset, bytes, length, settle_offset);
}

std::unique_ptr<MemoryWindow> NtBackend::MapRom(uint32_t rom_base, uint32_t& address) {
  uint8_t in[proto::kMapInputSize]{};
  proto::Put32(in, rom_base & proto::kMapAddressMask);
  proto::Put32(in + 4, proto::kRomMapLength);
  uint8_t answer[proto::kMapOutputSize]{};
  uint32_t returned = 0;
  if (!channel_.Control(proto::kMapMemory, in, sizeof in, answer, sizeof answer, &returned))
    return nullptr;
  address = proto::Get32(answer);
  // The caller gets the driver's answer unmasked, while the window opens at that address rounded
  // down to 256 bytes: 0x000C0010 would open at 0x000C0000.
  return channel_.Memory(address & proto::kRomWindowMask, proto::kRomMapLength);
}

}  // namespace vrx
